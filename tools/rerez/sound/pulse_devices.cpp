// pulse_devices.cpp: the server's sources, asked through PulseAudio's asynchronous API (the simple
// API opens streams only).
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <memory>

#include "tools/rerez/common/tool_error.h"
#include "tools/rerez/sound/pulse_capture.h"

namespace rerez::tool {
namespace {

// Connects to the sound server on a main loop of its own and gathers the sources in a Listing,
// which the two callbacks fill while ListCaptureDevices turns the loop. The callbacks run only
// inside pa_mainloop_iterate, on the caller's thread, so the Listing needs no lock. The default's
// name and the sources come from separate requests, so the default is marked only after both are
// answered.
struct Listing {
  std::vector<CaptureDevice> devices;
  std::string defaultSource;
  int pending = 0;  // answers still awaited
};

void OnServerInfo(pa_context*, const pa_server_info* info, void* user) {
  auto* listing = static_cast<Listing*>(user);
  // A null info still counts as an answer, so the wait can end without a default name.
  if (info != nullptr && info->default_source_name != nullptr) listing->defaultSource = info->default_source_name;
  --listing->pending;
}

void OnSource(pa_context*, const pa_source_info* info, int end, void* user) {
  auto* listing = static_cast<Listing*>(user);
  // The server calls once per source, then once more with a nonzero end and no source; only that
  // last call settles the request.
  if (end != 0) {
    --listing->pending;
    return;
  }
  if (info != nullptr)
    listing->devices.push_back({info->name, info->description != nullptr ? info->description : "", false});
}

}  // namespace

std::vector<CaptureDevice> ListCaptureDevices() {
  std::unique_ptr<pa_mainloop, void (*)(pa_mainloop*)> loop(pa_mainloop_new(), pa_mainloop_free);
  // Declared after the loop so that it is released first, while the loop it uses still exists.
  std::unique_ptr<pa_context, void (*)(pa_context*)> context(pa_context_new(pa_mainloop_get_api(loop.get()), "rerez"),
                                                            pa_context_unref);
  if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
    throw ToolError(std::string("cannot reach the sound server: ") + pa_strerror(pa_context_errno(context.get())));
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(context.get());
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state))
      throw ToolError(std::string("cannot reach the sound server: ") + pa_strerror(pa_context_errno(context.get())));
    pa_mainloop_iterate(loop.get(), 1, nullptr);
  }
  Listing listing;
  // One for the server info, one for the end of the source list.
  listing.pending = 2;
  // This gives up only the handle; the request goes on and its callback still runs.
  pa_operation_unref(pa_context_get_server_info(context.get(), OnServerInfo, &listing));
  pa_operation_unref(pa_context_get_source_info_list(context.get(), OnSource, &listing));
  while (listing.pending > 0) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context.get())) || pa_mainloop_iterate(loop.get(), 1, nullptr) < 0)
      throw ToolError(std::string("the sound server went away: ") + pa_strerror(pa_context_errno(context.get())));
  }
  pa_context_disconnect(context.get());
  for (CaptureDevice& d : listing.devices) d.isDefault = d.name == listing.defaultSource;
  return listing.devices;
}

}  // namespace rerez::tool
