// The touch table: the window system's seven functions found and published, the publication rule, wrappers
// of missing functions; the functions the built-in libraries offer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/touch_api.h"
#include "platform/gdi/gdi.h"
#include "platform/wm/winuser.h"

namespace {

// Counts every call into the fakes, so a test can tell a wrapper that reached a function from one
// that answered 0 on its own.
int g_calls = 0;
// Returns its flags so the result shows the argument got through: RegisterTouchWindow(nullptr, 5)
// answers 5.
BOOL FakeRegister(HWND, ULONG flags) {
    ++g_calls;
    return static_cast<BOOL>(flags);
}
// Writes id 3 into the caller's structure, which shows that the wrapper hands the output pointer
// on unchanged.
BOOL FakeInfo(HGESTUREINFO, GESTUREINFO* out) {
    ++g_calls;
    out->dwID = 3;
    return TRUE;
}
// Returned for every name without a fake of its own, so those entries of the table are not null.
BOOL FakeAny() {
    ++g_calls;
    return TRUE;
}

// When set, the look-up reports SetGestureConfig as missing, so exactly one of the seven entries
// stays null.
bool g_withoutSetGestureConfig = false;
FARPROC FakeLookup(const char* name) {
    if (std::strcmp(name, "RegisterTouchWindow") == 0) return reinterpret_cast<FARPROC>(FakeRegister);
    if (std::strcmp(name, "GetGestureInfo") == 0) return reinterpret_cast<FARPROC>(FakeInfo);
    if (g_withoutSetGestureConfig && std::strcmp(name, "SetGestureConfig") == 0) return nullptr;
    return reinterpret_cast<FARPROC>(FakeAny);
}

// The default constructor searches the real user module; the table is complete, published while it
// lives and unpublished by its destructor at the end of the block.
TEST(TouchApi, TheWindowSystemOffersAllSevenSoTheTableIsPublished) {
    {
        TouchApi api;
        EXPECT_TRUE(api.IsComplete());
        EXPECT_EQ(PublishedTouchApi, &api);
        HMODULE user = GetModuleHandleA("user32");
        // The module's entry must be the platform's own function, so the table calls the same code
        // the program would link to directly.
        EXPECT_EQ(GetProcAddress(user, "SetGestureConfig"), reinterpret_cast<FARPROC>(&SetGestureConfig));
        // The wrappers call them: an unknown handle or window is refused.
        GESTUREINFO gi{};
        gi.cbSize = sizeof gi;
        EXPECT_EQ(api.GetGestureInfo(nullptr, &gi), 0);
        EXPECT_EQ(api.RegisterTouchWindow(nullptr, 1), 0);
        UINT count = 1;
        GESTURECONFIG gc{GID_ZOOM, 0, 0};
        EXPECT_EQ(api.GetGestureConfig(nullptr, 0, 0, &count, &gc, sizeof gc), 0);
    }
    EXPECT_EQ(PublishedTouchApi, nullptr);
    // The names end with the module they are looked for in.
    const char* p = TouchApi::kNames;
    std::string last;
    for (int i = 0; i < 8; ++i, p += std::strlen(p) + 1)
        last = p;
    EXPECT_EQ(last, "User32.dll");
}

// With one entry null, IsComplete fails and nothing is published, yet the found entries still
// work. g_calls stays 0 after SetGestureConfig because the wrapper answers 0 without calling, and
// it reaches 2 after the two calls that do reach fakes.
TEST(TouchApi, OneMissingFunctionKeepsTheTableUnpublishedButTheOthersWork) {
    g_withoutSetGestureConfig = true;
    g_calls = 0;
    TouchApi api(FakeLookup);
    EXPECT_FALSE(api.IsComplete());
    EXPECT_EQ(PublishedTouchApi, nullptr);
    GESTURECONFIG gc{};
    EXPECT_EQ(api.SetGestureConfig(nullptr, 0, 1, &gc, sizeof gc), 0);
    EXPECT_EQ(g_calls, 0);
    EXPECT_EQ(api.RegisterTouchWindow(nullptr, 5), 5);
    GESTUREINFO gi{};
    EXPECT_TRUE(api.GetGestureInfo(nullptr, &gi));
    EXPECT_EQ(gi.dwID, 3u);
    EXPECT_EQ(g_calls, 2);
}

// A second complete table does not replace the first one; only the destructor of the published
// table clears the pointer.
TEST(TouchApi, TheFirstCompleteTableStaysPublished) {
    // The flag is global and the previous test left it set; it is cleared so that both tables here
    // are complete.
    g_withoutSetGestureConfig = false;
    {
        TouchApi first(FakeLookup);
        EXPECT_EQ(PublishedTouchApi, &first);
        TouchApi second(FakeLookup);
        EXPECT_TRUE(second.IsComplete());
        EXPECT_EQ(PublishedTouchApi, &first);
    }
    // Gone with the table: nothing points to it any more.
    EXPECT_EQ(PublishedTouchApi, nullptr);
}

}  // namespace

namespace {

BOOL FakeBegin(HWND) {
    return 11;
}
BOOL FakeEnd(HWND, BOOL animateBack) {
    // 20 plus the animate-back flag, so 21 shows that EndPanningFeedback passes 1.
    return 20 + animateBack;
}
BOOL FakeUpdate(HWND, LONG x, LONG y, BOOL inertia) {
    // The sum of the arguments, so 3 + 4 + 1 = 8 shows that all three values pass through.
    return static_cast<BOOL>(x + y + inertia);
}

// SetBuiltinModuleFunctions returns the set it replaces, and the test restores that set at its end
// so later tests see the library as before.
TEST(PanningApi, FoundOnlyWhenTheThemeLibraryOffersAllThree) {
    // This platform's theme library has none of them.
    {
        PanningApi api;
        EXPECT_FALSE(api.IsComplete());
        EXPECT_EQ(PublishedPanningApi, nullptr);
        EXPECT_EQ(api.BeginPanningFeedback(nullptr), 0);
        EXPECT_EQ(api.EndPanningFeedback(nullptr), 0);
        EXPECT_EQ(api.UpdatePanningFeedback(nullptr, 1, 2, 1), 0);
    }
    // A library that offers them is used, through the same run-time look-up.
    auto before = qsm::SetBuiltinModuleFunctions(
        "UxTheme.dll", {{"BeginPanningFeedback", reinterpret_cast<FARPROC>(FakeBegin)},
                        {"EndPanningFeedback", reinterpret_cast<FARPROC>(FakeEnd)},
                        {"UpdatePanningFeedback", reinterpret_cast<FARPROC>(FakeUpdate)}});
    {
        PanningApi api;
        EXPECT_EQ(PublishedPanningApi, &api);
        EXPECT_EQ(api.BeginPanningFeedback(nullptr), 11);
        EXPECT_EQ(api.EndPanningFeedback(nullptr), 21);  // always animated back
        EXPECT_EQ(api.UpdatePanningFeedback(nullptr, 3, 4, 1), 8);
        PanningApi second;
        EXPECT_EQ(PublishedPanningApi, &api);
    }
    EXPECT_EQ(PublishedPanningApi, nullptr);
    // Two of three: nothing published, the two still answer.
    qsm::SetBuiltinModuleFunctions("UxTheme.dll",
                                   {{"BeginPanningFeedback", reinterpret_cast<FARPROC>(FakeBegin)},
                                    {"EndPanningFeedback", reinterpret_cast<FARPROC>(FakeEnd)}});
    {
        // Only two of the three names are offered: nothing is published, Begin still answers 11
        // and Update answers 0 from its null entry.
        PanningApi api;
        EXPECT_EQ(PublishedPanningApi, nullptr);
        EXPECT_EQ(api.BeginPanningFeedback(nullptr), 11);
        EXPECT_EQ(api.UpdatePanningFeedback(nullptr, 3, 4, 1), 0);
    }
    qsm::SetBuiltinModuleFunctions("UxTheme.dll", before);
}

// Fakes are registered under the user module's name for every name before the module name, so the
// default constructor, through GetProcAddress, finds a complete table made of fakes.
TEST(TouchApi, TheUserLibraryIsSearchedWhenItOffersTheFunctions) {
    g_withoutSetGestureConfig = false;
    std::vector<qsm::BuiltinFunction> fakes;
    for (const char* name = TouchApi::kNames; std::strcmp(name, "User32.dll") != 0;
         name += std::strlen(name) + 1)
        fakes.push_back({name, FakeLookup(name)});
    auto before = qsm::SetBuiltinModuleFunctions("User32.dll", fakes);
    {
        TouchApi api;
        EXPECT_EQ(PublishedTouchApi, &api);
        EXPECT_EQ(api.RegisterTouchWindow(nullptr, 9), 9);
    }
    qsm::SetBuiltinModuleFunctions("User32.dll", before);
}

// The library is loaded by name; the two private-font functions resolve to the platform functions
// and AddFontMemResourceEx to null; FreeLibrary balances the load.
TEST(BuiltinModules, TheGraphicsLibraryOffersThePrivateFontFunctions) {
    HMODULE gdi = LoadLibraryA("gdi32.dll");
    ASSERT_NE(gdi, nullptr);
    EXPECT_EQ(GetProcAddress(gdi, "AddFontResourceExA"), reinterpret_cast<FARPROC>(&AddFontResourceExA));
    EXPECT_EQ(GetProcAddress(gdi, "RemoveFontResourceExA"),
              reinterpret_cast<FARPROC>(&RemoveFontResourceExA));
    EXPECT_EQ(GetProcAddress(gdi, "AddFontMemResourceEx"), nullptr);
    EXPECT_TRUE(FreeLibrary(gdi));
}

}  // namespace
