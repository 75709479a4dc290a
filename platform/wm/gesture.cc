// Touch input: the gestures that contacts make (begin, pan with one or two contacts, zoom, two-finger tap,
// end), each posted as WM_GESTURE to the window under the first contact with its information behind a
// handle; or, for a window registered for touch input, the contacts themselves as WM_TOUCH. The seven
// functions are also what "User32.dll" offers to a run-time look-up.
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/module.h"
#include "platform/kernel/system.h"
#include "platform/wm/internal.h"

namespace qsm::wm {
namespace {

// A contact must move this far (pixels) before it pans, and two contacts must change their distance or move
// their middle this far before they zoom or pan.
constexpr int kStartDistance = 8;
// Information records kept for handles that were never closed; the oldest go first.
constexpr size_t kKeptInfos = 256;

struct Config {
    DWORD want[8]{};
    DWORD block[8]{};
};

// The configuration a window has until it sets its own: zoom, two-finger tap, press and tap, and pan with
// one contact either way, with gutter and inertia.
Config DefaultConfig() {
    Config c;
    c.want[GID_ZOOM] = GC_ZOOM;
    c.want[GID_PAN] = GC_PAN | GC_PAN_WITH_SINGLE_FINGER_VERTICALLY | GC_PAN_WITH_SINGLE_FINGER_HORIZONTALLY |
                      GC_PAN_WITH_GUTTER | GC_PAN_WITH_INERTIA;
    c.want[GID_TWOFINGERTAP] = GC_TWOFINGERTAP;
    c.want[GID_PRESSANDTAP] = GC_PRESSANDTAP;
    return c;
}

struct Contact {
    int64_t id = 0;
    POINT start{}, now{};
};

enum class Mode { None, Pan, Zoom, TwoPan, Over };

struct Tracker {
    HWND target = nullptr;
    bool touch = false;  // the target takes raw touch input
    std::vector<Contact> contacts;
    Mode mode = Mode::None;
    bool two = false;    // two contacts were down together
    bool moved = false;  // a contact moved far enough to pan or zoom
    int distance_from = 0;
    POINT middle_from{};
    DWORD instance = 0;
    DWORD sequence = 0;
};

struct Store {
    std::unordered_map<HWND, Config> configs;
    std::unordered_map<HWND, ULONG> touch_windows;
    std::map<uintptr_t, GESTUREINFO> infos;
    std::map<uintptr_t, TOUCHINPUT> inputs;
    uintptr_t next = 0x51000;
    DWORD instances = 0;
    Tracker tracker;
};

Store& G() {
    static auto* store = new Store();
    return *store;
}

int Distance(POINT a, POINT b) {
    return static_cast<int>(std::lround(std::hypot(double(a.x - b.x), double(a.y - b.y))));
}

POINT Middle(POINT a, POINT b) {
    return POINT{(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// The configuration that holds for the window: its own, else its nearest ancestor's, else the default.
Config ConfigOf(HWND hwnd) {
    Store& g = G();
    for (Window* w = W(hwnd); w != nullptr; w = w->IsChild() ? w->parent : nullptr) {
        auto it = g.configs.find(w->handle);
        if (it != g.configs.end()) return it->second;
    }
    return DefaultConfig();
}

bool Wants(HWND hwnd, DWORD id, DWORD bits) {
    Config c = ConfigOf(hwnd);
    return id < 8 && (c.want[id] & bits) == bits && (c.block[id] & bits) == 0;
}

// Two contacts pan wherever panning is wanted at all (all pans, or those of one contact).
bool WantsTwoContactPan(HWND hwnd) {
    Config c = ConfigOf(hwnd);
    const DWORD any = GC_PAN | GC_PAN_WITH_SINGLE_FINGER_VERTICALLY | GC_PAN_WITH_SINGLE_FINGER_HORIZONTALLY;
    return (c.want[GID_PAN] & any) != 0 && (c.block[GID_PAN] & GC_PAN) == 0;
}

void Post(DWORD id, DWORD flags, POINT at, uint64_t arguments) {
    Store& g = G();
    Tracker& t = g.tracker;
    Window* w = W(t.target);
    if (w == nullptr) return;
    GESTUREINFO info{};
    info.cbSize = sizeof info;
    info.dwFlags = flags;
    info.dwID = id;
    info.hwndTarget = t.target;
    info.ptsLocation.x = static_cast<SHORT>(at.x);
    info.ptsLocation.y = static_cast<SHORT>(at.y);
    info.dwInstanceID = t.instance;
    info.dwSequenceID = ++t.sequence;
    info.ullArguments = arguments;
    uintptr_t handle = g.next++;
    g.infos[handle] = info;
    while (g.infos.size() > kKeptInfos)
        g.infos.erase(g.infos.begin());
    PostInput(w, WM_GESTURE, id, static_cast<LPARAM>(handle));
}

void PostTouch(const Contact& c, DWORD flags) {
    Store& g = G();
    Window* w = W(g.tracker.target);
    if (w == nullptr) return;
    TOUCHINPUT input{};
    input.x = c.now.x * 100;
    input.y = c.now.y * 100;
    input.dwID = static_cast<DWORD>(c.id);
    input.dwFlags =
        flags |
        (!g.tracker.contacts.empty() && g.tracker.contacts.front().id == c.id ? TOUCHEVENTF_PRIMARY : 0);
    input.dwTime = Now();
    uintptr_t handle = g.next++;
    g.inputs[handle] = input;
    while (g.inputs.size() > kKeptInfos)
        g.inputs.erase(g.inputs.begin());
    PostInput(w, WM_TOUCH, 1, static_cast<LPARAM>(handle));
}

// Ends the pan or zoom under way (its last message carries GF_END); no other starts before every contact
// is up.
void EndGesture(POINT at, uint64_t arguments) {
    Tracker& t = G().tracker;
    if (t.mode == Mode::Pan || t.mode == Mode::TwoPan) Post(GID_PAN, GF_END, at, arguments);
    if (t.mode == Mode::Zoom) Post(GID_ZOOM, GF_END, at, arguments);
    t.mode = Mode::Over;
}

void Down(int64_t id, POINT p) {
    Store& g = G();
    Tracker& t = g.tracker;
    if (t.contacts.empty()) {
        LRESULT hit = HTNOWHERE;
        Window* w = HitWindow(p, &hit);
        t = Tracker{};
        if (w == nullptr || hit != HTCLIENT) return;
        t.target = w->handle;
        t.touch = g.touch_windows.count(w->handle) != 0;
        t.instance = ++g.instances;
        if (!t.touch) Post(GID_BEGIN, GF_BEGIN, p, 0);
    }
    if (t.target == nullptr) return;
    Contact c{id, p, p};
    t.contacts.push_back(c);
    if (t.touch) {
        PostTouch(c, TOUCHEVENTF_DOWN);
        return;
    }
    if (t.contacts.size() != 2) return;
    // A second contact: what one contact did is over; two may now zoom, pan or tap.
    if (t.mode == Mode::Pan) EndGesture(t.contacts[0].now, 0);
    if (t.mode == Mode::None) {
        t.two = true;
        t.distance_from = Distance(t.contacts[0].now, t.contacts[1].now);
        t.middle_from = Middle(t.contacts[0].now, t.contacts[1].now);
    }
}

void Move(int64_t id, POINT p) {
    Tracker& t = G().tracker;
    auto it =
        std::find_if(t.contacts.begin(), t.contacts.end(), [id](const Contact& c) { return c.id == id; });
    if (t.target == nullptr || it == t.contacts.end() || (it->now.x == p.x && it->now.y == p.y)) return;
    it->now = p;
    if (t.touch) {
        PostTouch(*it, TOUCHEVENTF_MOVE);
        return;
    }
    if (t.contacts.size() == 1 && !t.two) {
        const Contact& c = t.contacts[0];
        if (t.mode == Mode::None) {
            const int dx = std::abs(c.now.x - c.start.x), dy = std::abs(c.now.y - c.start.y);
            if (dx < kStartDistance && dy < kStartDistance) return;
            t.moved = true;
            const bool vertical = Wants(t.target, GID_PAN, GC_PAN_WITH_SINGLE_FINGER_VERTICALLY);
            const bool horizontal = Wants(t.target, GID_PAN, GC_PAN_WITH_SINGLE_FINGER_HORIZONTALLY);
            if (!((dy >= kStartDistance && vertical) || (dx >= kStartDistance && horizontal))) return;
            t.mode = Mode::Pan;
            Post(GID_PAN, GF_BEGIN, c.now, 0);
        } else if (t.mode == Mode::Pan) {
            Post(GID_PAN, 0, c.now, 0);
        }
        return;
    }
    if (t.contacts.size() < 2) return;
    const POINT a = t.contacts[0].now, b = t.contacts[1].now;
    const int distance = Distance(a, b);
    const POINT middle = Middle(a, b);
    switch (t.mode) {
        case Mode::None: {
            const bool zooms = std::abs(distance - t.distance_from) >= kStartDistance;
            const bool pans = Distance(middle, t.middle_from) >= kStartDistance;
            if (!zooms && !pans) return;
            t.moved = true;
            if (zooms && Wants(t.target, GID_ZOOM, GC_ZOOM)) {
                t.mode = Mode::Zoom;
                // The first message holds the distance the zoom starts from.
                Post(GID_ZOOM, GF_BEGIN, t.middle_from, static_cast<uint64_t>(t.distance_from));
                Post(GID_ZOOM, 0, middle, static_cast<uint64_t>(distance));
            } else if (pans && WantsTwoContactPan(t.target)) {
                t.mode = Mode::TwoPan;
                Post(GID_PAN, GF_BEGIN, middle, static_cast<uint64_t>(distance));
            }
            break;
        }
        case Mode::Zoom:
            Post(GID_ZOOM, 0, middle, static_cast<uint64_t>(distance));
            break;
        case Mode::TwoPan:
            Post(GID_PAN, 0, middle, static_cast<uint64_t>(distance));
            break;
        default:
            break;
    }
}

void Up(int64_t id, POINT p) {
    Tracker& t = G().tracker;
    auto it =
        std::find_if(t.contacts.begin(), t.contacts.end(), [id](const Contact& c) { return c.id == id; });
    if (t.target == nullptr || it == t.contacts.end()) return;
    it->now = p;
    if (t.touch) {
        PostTouch(*it, TOUCHEVENTF_UP);
        t.contacts.erase(it);
        return;
    }
    const size_t before = t.contacts.size();
    if (t.mode == Mode::Pan || ((t.mode == Mode::Zoom || t.mode == Mode::TwoPan) && before == 2)) {
        const POINT at = before == 2 ? Middle(t.contacts[0].now, t.contacts[1].now) : it->now;
        const int distance = before == 2 ? Distance(t.contacts[0].now, t.contacts[1].now) : 0;
        EndGesture(at, static_cast<uint64_t>(t.mode == Mode::Pan ? 0 : distance));
    }
    if (before == 2 && t.mode == Mode::None && t.two && !t.moved) {
        // Two contacts that came down and went up again without moving: a tap with two fingers.
        if (Wants(t.target, GID_TWOFINGERTAP, GC_TWOFINGERTAP))
            Post(GID_TWOFINGERTAP, 0, Middle(t.contacts[0].start, t.contacts[1].start),
                 static_cast<uint64_t>(Distance(t.contacts[0].start, t.contacts[1].start)));
        t.mode = Mode::Over;
    }
    t.contacts.erase(it);
    if (t.contacts.empty()) {
        Post(GID_END, GF_END, p, 0);
        t.target = nullptr;
    }
}

}  // namespace

void InputTouch(int64_t id, TouchAction action, int x, int y) {
    POINT p{x, y};
    switch (action) {
        case TouchAction::Down:
            Down(id, p);
            break;
        case TouchAction::Move:
            Move(id, p);
            break;
        case TouchAction::Up:
            Up(id, p);
            break;
    }
}

}  // namespace qsm::wm

using namespace qsm::wm;

BOOL SetGestureConfig(HWND hwnd, DWORD, UINT count, GESTURECONFIG* config, UINT size) {
    if (W(hwnd) == nullptr || (count > 0 && config == nullptr) || size != sizeof(GESTURECONFIG)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Store& g = G();
    // Windows that are gone take their configuration with them.
    for (auto it = g.configs.begin(); it != g.configs.end();)
        it = W(it->first) == nullptr ? g.configs.erase(it) : std::next(it);
    Config c = ConfigOf(hwnd);
    for (UINT i = 0; i < count; ++i) {
        const DWORD id = config[i].dwID;
        if (id == 0) {
            // Id 0: every gesture at once.
            for (DWORD k = GID_ZOOM; k <= GID_PRESSANDTAP; ++k) {
                c.want[k] = config[i].dwWant;
                c.block[k] = config[i].dwBlock;
            }
        } else if (id >= GID_ZOOM && id <= GID_PRESSANDTAP) {
            c.want[id] = config[i].dwWant;
            c.block[id] = config[i].dwBlock;
        }
    }
    g.configs[hwnd] = c;
    return TRUE;
}

BOOL GetGestureConfig(HWND hwnd, DWORD, DWORD flags, UINT* count, GESTURECONFIG* config, UINT size) {
    if (W(hwnd) == nullptr || count == nullptr || config == nullptr || size != sizeof(GESTURECONFIG)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Store& g = G();
    auto own = g.configs.find(hwnd);
    const Config c = own != g.configs.end()
                         ? own->second
                         : ((flags & GCF_INCLUDE_ANCESTORS) ? ConfigOf(hwnd) : DefaultConfig());
    for (UINT i = 0; i < *count; ++i) {
        const DWORD id = config[i].dwID;
        if (id < GID_ZOOM || id > GID_PRESSANDTAP) continue;
        config[i].dwWant = c.want[id];
        config[i].dwBlock = c.block[id];
    }
    return TRUE;
}

BOOL GetGestureInfo(HGESTUREINFO info, GESTUREINFO* out) {
    Store& g = G();
    auto it = g.infos.find(reinterpret_cast<uintptr_t>(info));
    if (it == g.infos.end() || out == nullptr || out->cbSize != sizeof(GESTUREINFO)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *out = it->second;
    return TRUE;
}

BOOL CloseGestureInfoHandle(HGESTUREINFO info) {
    if (G().infos.erase(reinterpret_cast<uintptr_t>(info)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL RegisterTouchWindow(HWND hwnd, ULONG flags) {
    if (W(hwnd) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    G().touch_windows[hwnd] = flags;
    return TRUE;
}

BOOL UnregisterTouchWindow(HWND hwnd) {
    return G().touch_windows.erase(hwnd) != 0;
}

BOOL IsTouchWindow(HWND hwnd, ULONG* flags) {
    auto it = G().touch_windows.find(hwnd);
    if (it == G().touch_windows.end() || W(hwnd) == nullptr) return FALSE;
    if (flags != nullptr) *flags = it->second;
    return TRUE;
}

BOOL GetTouchInputInfo(HTOUCHINPUT input, UINT count, TOUCHINPUT* inputs, int size) {
    Store& g = G();
    auto it = g.inputs.find(reinterpret_cast<uintptr_t>(input));
    if (it == g.inputs.end() || count == 0 || inputs == nullptr || size != sizeof(TOUCHINPUT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    inputs[0] = it->second;
    return TRUE;
}

BOOL CloseTouchInputHandle(HTOUCHINPUT input) {
    if (G().inputs.erase(reinterpret_cast<uintptr_t>(input)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

namespace {

// The touch and gesture functions are what "User32.dll" offers to a run-time look-up; the pen service's
// atom names the window property through which a window turns its pen and touch feedback off.
const bool g_user32Registered = [] {
    qsm::AddBuiltinModuleFunctions(
        "User32.dll", {{"RegisterTouchWindow", reinterpret_cast<FARPROC>(&RegisterTouchWindow)},
                       {"GetTouchInputInfo", reinterpret_cast<FARPROC>(&GetTouchInputInfo)},
                       {"CloseTouchInputHandle", reinterpret_cast<FARPROC>(&CloseTouchInputHandle)},
                       {"GetGestureConfig", reinterpret_cast<FARPROC>(&GetGestureConfig)},
                       {"SetGestureConfig", reinterpret_cast<FARPROC>(&SetGestureConfig)},
                       {"GetGestureInfo", reinterpret_cast<FARPROC>(&GetGestureInfo)},
                       {"CloseGestureInfoHandle", reinterpret_cast<FARPROC>(&CloseGestureInfoHandle)}});
    GlobalAddAtomA("MicrosoftTabletPenServiceProperty");
    return true;
}();

}  // namespace
