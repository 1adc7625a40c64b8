/*
 * Stands in for the dialogs' server link: it notes the route and never runs the reply.
 */
#include "scripts/class/PopupPorts.hpp"

#include "libs/others/Note.hpp"

namespace client {

namespace {
const Note note{"popupuiClass"};
}  // namespace

void NullPopupServer::request(const std::string& route, const nlohmann::json&, PopupReply) {
  note("no server link; " + route + " not sent");
}

}  // namespace client
