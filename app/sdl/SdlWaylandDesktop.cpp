#include "app/sdl/SdlWaylandDesktop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include <SDL.h>
#include <wayland-client.h>

namespace orv {

namespace {

void OnGlobal(void* data, wl_registry* /*registry*/, uint32_t /*name*/, const char* interface,
              uint32_t /*version*/) {
  if (std::strcmp(interface, "wl_seat") == 0) *static_cast<bool*>(data) = true;
}

void OnGlobalRemove(void* /*data*/, wl_registry* /*registry*/, uint32_t /*name*/) {}

const wl_registry_listener kGlobals{OnGlobal, OnGlobalRemove};

std::string Lower(std::string_view s) {
  std::string lower(s);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return lower;
}

// The drivers of a list as SDL reads SDL_VIDEODRIVER: names separated by commas.
std::vector<std::string> DriversOf(std::string_view list) {
  std::vector<std::string> drivers;
  while (!list.empty()) {
    const size_t comma = std::min(list.find(','), list.size());
    if (comma > 0) drivers.push_back(std::string(list.substr(0, comma)));
    list.remove_prefix(std::min(comma + 1, list.size()));
  }
  return drivers;
}

std::string Settle() {
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const std::vector<std::string> drivers = DriversOf(asked ? asked : "");
  std::vector<std::string> others;
  bool wayland = drivers.empty();
  for (const std::string& d : drivers) {
    if (Lower(d) == "wayland")
      wayland = true;
    else
      others.push_back(d);
  }
  if (!wayland || AskWaylandSeat() != ws_NoSeat) return {};
  const char* display = std::getenv("DISPLAY");
  // Nothing asked: SDL tries X first and falls back on Wayland where X does not answer.
  if (drivers.empty() && display && *display) others.push_back("x11");
  if (others.empty())
    return "the Wayland compositor offers no seat (no keyboard, no pointer), without which SDL's "
           "Wayland video driver cannot start, and no other display is set: set DISPLAY to an X "
           "display (XWayland) or start the compositor with an input device";
  std::string list;
  for (const std::string& d : others) list += (list.empty() ? "" : ",") + d;
  // Over SDL_VIDEODRIVER itself, which SDL reads before any hint of lower priority.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, list.c_str(), SDL_HINT_OVERRIDE);
  return {};
}

}  // namespace

TWaylandSeat AskWaylandSeat() {
  // A connection handed over by the process's starter can be taken only once: it is SDL's.
  const char* handed = std::getenv("WAYLAND_SOCKET");
  if (handed && *handed) return ws_Unknown;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return ws_Unknown;
  bool seat = false;
  wl_registry* registry = wl_display_get_registry(display);
  const bool answered = registry && wl_registry_add_listener(registry, &kGlobals, &seat) == 0 &&
                        wl_display_roundtrip(display) >= 0;
  if (registry) wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered) return ws_Unknown;
  return seat ? ws_Seat : ws_NoSeat;
}

const std::string& SettleWaylandVideo() {
  static std::optional<std::string> refusal;
  if (!refusal) refusal = Settle();
  return *refusal;
}

}  // namespace orv
