/*
 * Takes one snapshot of the sound server's endpoints over a short-lived connection, and checks
 * cheaply whether a local server socket exists. The reading runs on the caller's thread: a private
 * main loop is turned in slices, and the callbacks it dispatches fill one DesktopServerReading. Up
 * to four questions go out together, a counter tells when their answers are complete, and a single
 * deadline covers both connecting and answering. Endpoints get their card names and default marks
 * only after the loop has ended, because the answers arrive as separate lists.
 */
#include "platform/DesktopServerList.h"

#include <pulse/pulseaudio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace platform::audio {

namespace {

constexpr const char* kDesktopClientName = "Tessaro";
// Shared by connecting and answering: a connection that takes 1.5 s leaves 0.5 s for the lists.
constexpr auto kDesktopServerAnswerLimit = std::chrono::seconds(2);
// Microseconds: with a silent server the deadline is looked at about every 50 ms.
constexpr int kDesktopLoopSliceUs = 50000;

// Wave-format speaker bits in their order, and the server's positions.
constexpr pa_channel_position_t kWaveSpeakers[] = {
    PA_CHANNEL_POSITION_FRONT_LEFT,   PA_CHANNEL_POSITION_FRONT_RIGHT,       PA_CHANNEL_POSITION_FRONT_CENTER,
    PA_CHANNEL_POSITION_LFE,          PA_CHANNEL_POSITION_REAR_LEFT,         PA_CHANNEL_POSITION_REAR_RIGHT,
    PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER, PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER, PA_CHANNEL_POSITION_REAR_CENTER,
    PA_CHANNEL_POSITION_SIDE_LEFT,    PA_CHANNEL_POSITION_SIDE_RIGHT,        PA_CHANNEL_POSITION_TOP_CENTER,
    PA_CHANNEL_POSITION_TOP_FRONT_LEFT, PA_CHANNEL_POSITION_TOP_FRONT_CENTER, PA_CHANNEL_POSITION_TOP_FRONT_RIGHT,
    PA_CHANNEL_POSITION_TOP_REAR_LEFT, PA_CHANNEL_POSITION_TOP_REAR_CENTER,  PA_CHANNEL_POSITION_TOP_REAR_RIGHT,
};

// The table index is the bit number: front left gives 1 and side left, at index 9, gives 0x200.
// Reordering the table would therefore change the masks. 0 means that no wave speaker matches.
uint32_t waveSpeakerBit(pa_channel_position_t position)
{
    // Mono counts as front centre, bit 2, so a mono endpoint gets mask 4.
    if (position == PA_CHANNEL_POSITION_MONO)
        position = PA_CHANNEL_POSITION_FRONT_CENTER;
    for (uint32_t bit = 0; bit < std::size(kWaveSpeakers); ++bit)
        if (kWaveSpeakers[bit] == position)
            return 1u << bit;
    return 0;
}

// 0 unless every channel has a position of its own among the wave speakers.
uint32_t waveChannelMask(const pa_channel_map& map)
{
    uint32_t mask = 0;
    for (uint8_t c = 0; c < map.channels; ++c) {
        const uint32_t bit = waveSpeakerBit(map.map[c]);
        // One unmapped or repeated speaker voids the whole mask: front left and right give 1 | 2 =
        // 3, but two mono channels give 0.
        if (bit == 0 || (mask & bit) != 0)
            return 0;
        mask |= bit;
    }
    return mask;
}

// Byte order is dropped, 24 bits in a 32-bit word count as Int32, and any format not listed, such
// as 8-bit, falls to Int16.
DesktopSampleType nearestSampleType(pa_sample_format_t format)
{
    switch (format) {
    case PA_SAMPLE_S24LE:
    case PA_SAMPLE_S24BE: return DesktopSampleType::Int24Packed;
    case PA_SAMPLE_S24_32LE:
    case PA_SAMPLE_S24_32BE:
    case PA_SAMPLE_S32LE:
    case PA_SAMPLE_S32BE: return DesktopSampleType::Int32;
    case PA_SAMPLE_FLOAT32LE:
    case PA_SAMPLE_FLOAT32BE: return DesktopSampleType::Float32;
    default: return DesktopSampleType::Int16;
    }
}

// A template because sinks and sources have port structs of different types. An endpoint without
// an active port, or whose port cannot tell, counts as plugged in.
template <typename Port>
bool portUnplugged(const Port* active)
{
    return active != nullptr && active->available == PA_PORT_AVAILABLE_NO;
}

std::string propertyText(pa_proplist* properties, const char* key)
{
    const char* text = properties != nullptr ? pa_proplist_gets(properties, key) : nullptr;
    return text != nullptr ? text : "";
}

// What one connection collects; the callbacks fill it.
struct DesktopServerReading {
    bool serverAnswered = false;
    // Questions sent whose closing callback has not come yet; 0 ends the wait.
    int pending = 0;
    bool failed = false;
    std::string defaultSink;
    std::string defaultSource;
    std::map<uint32_t, std::string> cards;
    std::vector<DesktopEndpointDetails> endpoints;
};

template <typename Info>
DesktopEndpointDetails endpointDetails(const Info& info, EndpointFlow flow)
{
    DesktopEndpointDetails details;
    details.serverName = info.name != nullptr ? info.name : "";
    details.description = info.description != nullptr ? info.description : details.serverName;
    details.flow = flow;
    // Without a card this is PA_INVALID_INDEX, the same UINT32_MAX that the field uses for none.
    details.card = info.card;
    details.channels = info.sample_spec.channels;
    details.channelMask = waveChannelMask(info.channel_map);
    details.rate = info.sample_spec.rate;
    details.sampleType = nearestSampleType(info.sample_spec.format);
    details.unplugged = portUnplugged(info.active_port);
    return details;
}

void takeServerInfo(pa_context*, const pa_server_info* info, void* reading)
{
    auto* r = static_cast<DesktopServerReading*>(reading);
    // Server info comes in a single call, null on failure, so the count drops in both cases.
    --r->pending;
    if (info == nullptr) {
        r->failed = true;
        return;
    }
    r->serverAnswered = true;
    r->defaultSink = info->default_sink_name != nullptr ? info->default_sink_name : "";
    r->defaultSource = info->default_source_name != nullptr ? info->default_source_name : "";
}

// Called once per sink with end at 0, then once more without an entry: end is positive after the
// last sink and negative on an error. Only that closing call lowers pending, or the wait would end
// on a partial list.
void takeSink(pa_context*, const pa_sink_info* info, int end, void* reading)
{
    auto* r = static_cast<DesktopServerReading*>(reading);
    if (end != 0) {
        r->failed |= end < 0;
        --r->pending;
        return;
    }
    r->endpoints.push_back(endpointDetails(*info, EndpointFlow::Render));
}

// A sink's monitor is the sink's output, not an input of a card.
void takeSource(pa_context*, const pa_source_info* info, int end, void* reading)
{
    auto* r = static_cast<DesktopServerReading*>(reading);
    if (end != 0) {
        r->failed |= end < 0;
        --r->pending;
        return;
    }
    if (info->monitor_of_sink == PA_INVALID_INDEX)
        r->endpoints.push_back(endpointDetails(*info, EndpointFlow::Capture));
}

void takeCard(pa_context*, const pa_card_info* info, int end, void* reading)
{
    auto* r = static_cast<DesktopServerReading*>(reading);
    if (end != 0) {
        r->failed |= end < 0;
        --r->pending;
        return;
    }
    std::string description = propertyText(info->proplist, PA_PROP_DEVICE_DESCRIPTION);
    // A card with neither description nor name is stored as an empty string, which the lookup
    // later treats like a missing card.
    r->cards[info->index] = description.empty() && info->name != nullptr ? info->name : description;
}

// Runs the loop in short slices until `done` or the deadline.
template <typename Done>
bool runDesktopLoop(pa_mainloop* loop, std::chrono::steady_clock::time_point deadline, Done done)
{
    // Done is tested before the deadline, so an answer that came in the last slice still counts.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (pa_mainloop_prepare(loop, kDesktopLoopSliceUs) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}

bool ask(pa_operation* operation, DesktopServerReading& reading)
{
    if (operation == nullptr)
        return false;
    // Counting after the request is early enough, since callbacks run only when this thread
    // dispatches the loop.
    ++reading.pending;
    // Gives up only this reference; the context keeps its own until the answer comes.
    pa_operation_unref(operation);
    return true;
}

// The whole list from one connection; nothing when no server answers.
DesktopServerReading readDesktopServer()
{
    DesktopServerReading reading;
    pa_mainloop* loop = pa_mainloop_new();
    if (loop == nullptr)
        return reading;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), kDesktopClientName);
    if (context != nullptr && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + kDesktopServerAnswerLimit;
        const bool connected = runDesktopLoop(loop, deadline, [&] {
            const pa_context_state_t state = pa_context_get_state(context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        // The wait also ends when the connection fails, so the state is asked again. The reading
        // then stays empty without being marked failed, which means no server.
        if (connected && pa_context_get_state(context) == PA_CONTEXT_READY) {
            // The first refused question stops the rest, but those already sent are still waited
            // for.
            const bool asked = ask(pa_context_get_server_info(context, &takeServerInfo, &reading), reading) &&
                               ask(pa_context_get_sink_info_list(context, &takeSink, &reading), reading) &&
                               ask(pa_context_get_source_info_list(context, &takeSource, &reading), reading) &&
                               ask(pa_context_get_card_info_list(context, &takeCard, &reading), reading);
            const bool answered = runDesktopLoop(loop, deadline, [&] { return reading.pending == 0; });
            reading.failed |= !asked || !answered;
        }
    }
    if (context != nullptr) {
        // The context uses the loop's API, so it must go before the loop.
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return reading;
}

} // namespace

std::string DesktopEndpointDetails::id() const
{
    // The prefix keeps a sink and a source of the same name apart.
    return (flow == EndpointFlow::Render ? "render:" : "capture:") + serverName;
}

bool desktopServerSocketPresent()
{
    char path[512];
    if (const char* server = std::getenv("PULSE_SERVER"); server != nullptr && server[0] != 0) {
        // "unix:/tmp/native" and "/tmp/native" both lead to the path /tmp/native.
        const char* local = std::strncmp(server, "unix:", 5) == 0 ? server + 5 : server;
        // A list of servers, a host or a port: the library's to try.
        if (local[0] != '/' || std::strpbrk(local, " \t") != nullptr)
            return true;
        std::snprintf(path, sizeof path, "%s", local);
    } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] != 0) {
        std::snprintf(path, sizeof path, "%s/pulse/native", runtime);
    } else {
        std::snprintf(path, sizeof path, "/run/user/%u/pulse/native", unsigned(getuid()));
    }
    struct stat status {};
    // An ordinary file or folder left at that path does not count as a server.
    return stat(path, &status) == 0 && S_ISSOCK(status.st_mode);
}

bool readDesktopServerEndpoints(std::vector<DesktopEndpointDetails>& endpoints, bool* serverAnswered)
{
    endpoints.clear();
    DesktopServerReading reading = readDesktopServer();
    if (serverAnswered != nullptr)
        *serverAnswered = reading.serverAnswered;
    // Without server info the result is true if no connection came about, and false if one did but
    // the question failed.
    if (!reading.serverAnswered)
        return !reading.failed;
    // A partial reading is dropped whole, and the caller's list stays empty.
    if (reading.failed)
        return false;
    for (DesktopEndpointDetails& endpoint : reading.endpoints) {
        // Endpoints without a known card name use their own description as the adapter name.
        const auto card = reading.cards.find(endpoint.card);
        endpoint.adapterName = card != reading.cards.end() && !card->second.empty() ? card->second : endpoint.description;
        endpoint.isDefault = endpoint.serverName ==
                             (endpoint.flow == EndpointFlow::Render ? reading.defaultSink : reading.defaultSource);
    }
    endpoints = std::move(reading.endpoints);
    return true;
}

} // namespace platform::audio
