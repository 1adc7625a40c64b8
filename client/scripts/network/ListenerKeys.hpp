#pragma once

// The ten keys of a listener set, shared by the client binding and the network facade, which
// both publish them as their own fields.
struct ListenerKeys {
  static constexpr const char* ON_MESSAGE = "om";
  static constexpr const char* ON_JOIN_ROOM = "ojr";
  static constexpr const char* ON_ACTOR_JOIN = "oaj";
  static constexpr const char* ON_ACTORS_JOIN = "oasj";
  static constexpr const char* ON_ACTOR_LEAVE = "oal";
  static constexpr const char* ON_JOIN_LOBBY = "ojl";
  static constexpr const char* ON_JOIN_LOBBY_FAIL = "ojlf";
  static constexpr const char* ON_JOIN_ROOM_FAIL = "ojrf";
  static constexpr const char* ON_ERROR = "or";
  static constexpr const char* ON_DISCONNECT = "od";
  static constexpr const char* kListenerKeys[] = {
      ON_MESSAGE,    ON_JOIN_ROOM,       ON_ACTOR_JOIN,     ON_ACTORS_JOIN, ON_ACTOR_LEAVE,
      ON_JOIN_LOBBY, ON_JOIN_LOBBY_FAIL, ON_JOIN_ROOM_FAIL, ON_ERROR,       ON_DISCONNECT};
};
