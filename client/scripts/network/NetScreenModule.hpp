#pragma once

// A screen's registry module as the network facade and the typed look-ups see it. Each screen
// module also derives from the matching *Module interface of NetworkPorts.hpp.
struct NetScreenModule {
  virtual ~NetScreenModule() = default;
};

// The module interface of each screen interface and its live-instance getter, so a live screen
// can be found by its type alone; NetworkPorts.hpp gives one for each screen interface.
template <class Screen>
struct ScreenOf;
