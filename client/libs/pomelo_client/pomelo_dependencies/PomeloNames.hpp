#pragma once

namespace pomelo {

// Names, states and option keys of the protocol client: what its classes share with the app's
// client settings (PomeloConfig), which carries them on.
struct PomeloNames {
  struct ON {
    static constexpr const char* CONNECT = "onc";
    static constexpr const char* DISCONNECT = "odis";
    static constexpr const char* ERROR = "err";
    static constexpr const char* OPEN = "opn";
    static constexpr const char* CLOSE = "cls";
    static constexpr const char* MESSAGE = "msg";
    static constexpr const char* CHAT = "onChat";
    static constexpr const char* ACTOR_JOIN = "onActorJoin";
    static constexpr const char* ACTORS_JOIN = "onActorsJoin";
    static constexpr const char* ACTOR_LEAVE = "onActorLeave";
    static constexpr const char* PRIVATE_ERROR = "prv_er";
    static constexpr const char* PRIVATE_CONNECT = "prv_cn";
  };
  struct STATES {
    static constexpr const char* STATE_CLOSE = "sc";
    static constexpr const char* STATE_OPEN = "so";
    static constexpr const char* STATE_ERROR = "se";
  };
  struct VARS {
    static constexpr const char* HOST = "hst";
    static constexpr const char* PORT = "prt";
    static constexpr const char* SECURE = "sec";
    static constexpr const char* USE_GATE = "uG";
    static constexpr const char* LISTENERS = "lsn";
    static constexpr const char* CALLBACKS = "clb";
    static constexpr const char* AUTO_CONNECT = "auc";
    static constexpr const char* SENDER = "se";
  };
  // Version tag of the protobuf definitions this client was built for (16 bytes in Base64).
  static constexpr const char* PROTO_VERSION = "cGljdG9yaW8tcHJvdG9zMQ==";
};

}  // namespace pomelo
