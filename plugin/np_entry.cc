#include "plugin/np_entry.h"

#include <strings.h>

#include <cstddef>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/sys_info.h"
#include "core/touch_api.h"
#include "platform/framework/window.h"
#include "platform/kernel/files.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resources.h"
#include "platform/mm/recording_env.h"
#include "platform/npapi/x11_embed.h"
#include "platform/wm/winuser.h"
#include "plugin/delivered_copies.h"
#include "plugin/plugin.h"
#include "render/hooks.h"
#include "render/music_fonts.h"
#include "ui/status_hooks.h"

namespace {

HINSTANCE ModuleHandle = nullptr;
std::optional<TModule> ModuleStorage;
TModule* Module = nullptr;
TApplication* Application = nullptr;
TouchApi* Touch = nullptr;
NPPluginFuncs* PluginFuncs = nullptr;
NPNetscapeFuncs* BrowserFuncs = nullptr;
// The plug-in's table came with NP_Initialize: the browser speaks the interface's Unix form.
bool UnixForm = false;
// The sites of the instances of a browser of the Unix form, by instance.
std::map<NPP, std::unique_ptr<qsm::np::TPluginSite>> Sites;

// What loading the library does: the module handle and the framework's module object over it.
struct TModuleAttach {
    TModuleAttach() {
        ModuleHandle = qsm::ModuleOfAddress(reinterpret_cast<const void*>(&NP_GetEntryPoints));
        ModuleStorage.emplace("NPQSMW32.DLL", ModuleHandle);
        Module = &*ModuleStorage;
    }
};
const TModuleAttach attach;

// True when a table of the given size holds the field that ends at the given offset.
bool Holds(uint16 size, size_t fieldEnd) {
    return fieldEnd <= size;
}

#define QSM_FIELD_END(type, field) (offsetof(type, field) + sizeof(type::field))

int BrowserMinor() {
    return BrowserFuncs != nullptr ? BrowserFuncs->version & 0xFF : 0;
}

// The Java class of the plug-in, registered with the browser's Java environment when there is one.
JRIGlobalRef QueryJavaClass() {
    JRIGlobalRef cls = NPP_GetJavaClass();
    if (cls != nullptr) NPN_GetJavaEnv();
    return cls;
}

CPlugin* PluginOf(NPP instance) {
    return static_cast<CPlugin*>(instance->pdata);
}

// The copies of the delivered files (delivered_copies.h), made on first use; the folder goes when the
// library is unloaded or the process ends (a browser may never call NP_Shutdown). Each instance's copy goes
// with the instance.
std::unique_ptr<qsm::TDeliveredCopies> DeliveredCopies;
std::map<NPP, std::string> KeptCopies;

// Keeps a copy of the file delivered to the instance in place of its previous one; "" when none was made.
std::string KeepDeliveredFile(NPP instance, const char* fname, const char* url) {
    if (!DeliveredCopies) DeliveredCopies = std::make_unique<qsm::TDeliveredCopies>();
    std::string copy = DeliveredCopies->Keep(fname, url);
    if (copy.empty()) return {};
    std::string& kept = KeptCopies[instance];
    if (!kept.empty()) DeliveredCopies->Remove(kept);
    kept = copy;
    return copy;
}

// The instance's copy goes; answers its path so that it can go later.
std::string ForgetDeliveredFile(NPP instance) {
    auto it = KeptCopies.find(instance);
    if (it == KeptCopies.end()) return {};
    std::string copy = std::move(it->second);
    KeptCopies.erase(it);
    return copy;
}

void RemoveDeliveredFile(const std::string& copy) {
    if (DeliveredCopies && !copy.empty()) DeliveredCopies->Remove(copy);
}

// A browser tells the plug-in nothing when the file of an embedded score cannot be had (a missing file): the
// instance asks for the file once more itself, with a notification, to learn it. Where its own request
// reaches the file, the request's stream is refused (the browser delivers the file anyway); where it ends
// in an error without reaching it, the player shows the score of a file that failed to load.
struct TProbe {
    std::string Url;
    bool Asked = false;
    bool Reached = false;
};
std::map<NPP, TProbe> Probes;
// The notification data of the instances' own requests.
char ProbeTag;

// The page's address of the instance's file: its "src" (an embed's) or "data" (an object's), the first of
// them with a value. Empty is set when the page gives an empty address: a "src" or "data" without a value,
// and none of them with one; a browser then delivers no stream, and tells nothing.
struct TSource {
    std::string Url;
    bool Empty = false;
};

TSource PageSource(int16 argc, char* argn[], char* argv[]) {
    TSource source;
    if (argn == nullptr || argv == nullptr) return source;
    bool named = false;
    for (int i = 0; i < argc; ++i) {
        if (argn[i] == nullptr || (strcasecmp(argn[i], "src") != 0 && strcasecmp(argn[i], "data") != 0))
            continue;
        if (argv[i] != nullptr && *argv[i] != '\0') {
            source.Url = argv[i];
            return source;
        }
        named = true;
    }
    source.Empty = named;
    return source;
}

void AskForSource(NPP instance) {
    auto it = Probes.find(instance);
    if (it == Probes.end() || it->second.Asked) return;
    it->second.Asked = true;
    if (NPN_GetURLNotify(instance, it->second.Url.c_str(), nullptr, &ProbeTag) != NPERR_NO_ERROR)
        Probes.erase(it);
}

// Instances the browser ended while the plug-in's code was on the stack under its call (a dialog of the
// plug-in open, the browser's loop running under it): they are deleted once that code has returned.
struct TEnded {
    std::unique_ptr<CPlugin> Plugin;
    std::unique_ptr<qsm::np::TPluginSite> Site;
    std::string Copy;
};
std::vector<TEnded> Ended;

void DeleteEnded() {
    std::vector<TEnded> ended;
    ended.swap(Ended);
    for (TEnded& e : ended) {
        e.Plugin->Shut();
        RemoveDeliveredFile(e.Copy);
    }
}

// The end of every call of the browser: the due messages are dispatched, and the instances that ended under
// the plug-in's code go once that code has returned.
void LeaveCall() {
    qsm::np::PumpBrowserLoop();
    if (!qsm::np::PluginCodeRunning()) DeleteEnded();
}

// ---- whether an instance is still on its page ----

// A browser ends an instance whose element leaves the page (a script takes it off, another page comes) only
// once the plug-in's code has returned from the browser's call that it runs under: while a dialog of the
// player is open, its modal loop waits in the browser's loop under that call, and the instance would play on
// behind it. So after each pass of that loop the plug-in asks the page whether each instance's element is
// still in its window's document, through the browser's script objects, and ends an instance whose element
// is not as the browser would.
std::map<NPP, NPObject*> Elements;

bool Scripting() {
    return BrowserMinor() >= NPVERS_HAS_NPRUNTIME_SCRIPTING &&
           Holds(BrowserFuncs->size, QSM_FIELD_END(NPNetscapeFuncs, enumerate)) &&
           BrowserFuncs->getstringidentifier != nullptr && BrowserFuncs->retainobject != nullptr &&
           BrowserFuncs->releaseobject != nullptr && BrowserFuncs->invoke != nullptr &&
           BrowserFuncs->getproperty != nullptr && BrowserFuncs->releasevariantvalue != nullptr;
}

// Keeps the script object of the instance's element (nothing where the browser offers none).
void KeepElement(NPP instance) {
    if (Elements.count(instance) != 0 || !Scripting()) return;
    NPObject* element = nullptr;
    if (NPN_GetValue(instance, NPNVPluginElementNPObject, &element) == NPERR_NO_ERROR && element != nullptr)
        Elements[instance] = element;
}

void ForgetElement(NPP instance) {
    auto it = Elements.find(instance);
    if (it == Elements.end()) return;
    if (Scripting()) BrowserFuncs->releaseobject(it->second);
    Elements.erase(it);
}

// The names the page is asked by, once per browser (a browser's identifiers last as long as it does).
NPIdentifier DocumentName = nullptr;
NPIdentifier ContainsName = nullptr;

NPIdentifier Name(NPIdentifier& kept, const char* name) {
    if (kept == nullptr) kept = BrowserFuncs->getstringidentifier(name);
    return kept;
}

// False when the instance's window's document does not contain its element; true whenever the page cannot
// be asked. The page's script runs under the calls: the browser may end instances meanwhile, this one among
// them, so the caller holds a reference to the element.
bool OnItsPage(NPP instance, NPObject* element) {
    NPObject* window = nullptr;
    if (NPN_GetValue(instance, NPNVWindowNPObject, &window) != NPERR_NO_ERROR || window == nullptr)
        return true;
    bool on = true;
    NPVariant document{};
    if (BrowserFuncs->getproperty(instance, window, Name(DocumentName, "document"), &document)) {
        if (document.type == NPVariantType_Object) {
            NPVariant arg{};
            arg.type = NPVariantType_Object;
            arg.value.objectValue = element;
            NPVariant answer{};
            if (BrowserFuncs->invoke(instance, document.value.objectValue, Name(ContainsName, "contains"),
                                     &arg, 1, &answer)) {
                on = answer.type != NPVariantType_Bool || answer.value.boolValue;
                BrowserFuncs->releasevariantvalue(&answer);
            }
        }
        BrowserFuncs->releasevariantvalue(&document);
    }
    BrowserFuncs->releaseobject(window);
    return on;
}

void DeletePlugin(NPP instance);

// After a pass of the browser's loop under a modal loop of the plug-in. A page's script may end instances
// (NPP_Destroy, NPP_SetWindow without a window) while it is asked about another: the instances are taken
// from a list made beforehand, and one the browser has ended since (its element forgotten) is not asked about
// or ended again.
void EndInstancesOffTheirPages() {
    if (!Scripting()) return;
    std::vector<NPP> instances;
    instances.reserve(Elements.size());
    for (const auto& entry : Elements)
        instances.push_back(entry.first);
    std::vector<NPP> off;
    for (NPP instance : instances) {
        auto it = Elements.find(instance);
        if (it == Elements.end()) continue;
        NPObject* element = BrowserFuncs->retainobject(it->second);
        const bool on = OnItsPage(instance, element);
        BrowserFuncs->releaseobject(element);
        if (!on) off.push_back(instance);
    }
    for (NPP instance : off)
        if (Elements.count(instance) != 0 && PluginOf(instance) != nullptr) DeletePlugin(instance);
}

void DeletePlugin(NPP instance) {
    CPlugin* plugin = PluginOf(instance);
    instance->pdata = nullptr;
    Probes.erase(instance);
    ForgetElement(instance);
    auto site = Sites.find(instance);
    if (qsm::np::PluginCodeRunning()) {
        // The instance goes from the page now: its play stops and its windows close (its dialog's loop ends
        // with them); the objects wait for the code that may still use them.
        plugin->LeavePage();
        TEnded e{std::unique_ptr<CPlugin>(plugin), nullptr, ForgetDeliveredFile(instance)};
        if (site != Sites.end()) {
            site->second->Detach();
            e.Site = std::move(site->second);
            Sites.erase(site);
        }
        Ended.push_back(std::move(e));
        return;
    }
    plugin->Shut();
    delete plugin;
    if (site != Sites.end()) Sites.erase(site);
    RemoveDeliveredFile(ForgetDeliveredFile(instance));
}

// A string value of the plug-in's version resource ("MIMEType", "FileExtents" ...), or "".
std::string VersionString(const char* name) {
    HRSRC res = FindResourceA(ModuleHandle, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16));
    if (res == nullptr) return {};
    const char* data = static_cast<const char*>(LockResource(LoadResource(ModuleHandle, res)));
    if (data == nullptr) return {};
    std::istringstream lines(std::string(data, SizeofResource(ModuleHandle, res)));
    std::string line;
    const std::string key = std::string(name) + '\t';
    while (std::getline(lines, line))
        if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
    return {};
}

// The answers to the name and description queries; false for other variables.
bool RegistrationValue(NPPVariable variable, void* value) {
    static std::string name, description;
    if (variable == NPPVpluginNameString) {
        name = VersionString("ProductName");
        *static_cast<const char**>(value) = name.c_str();
        return true;
    }
    if (variable == NPPVpluginDescriptionString) {
        description = VersionString("FileDescription");
        *static_cast<const char**>(value) = description.c_str();
        return true;
    }
    return false;
}

// A browser of the Unix form: the instance draws through a site of its own, into the drawable of a
// windowless record or into a window of its own in the XEmbed socket of a windowed one.
bool IsSiteRecord(const NPWindow* window) {
    return UnixForm && qsm::np::BrowserLoopRunning() && window != nullptr &&
           (window->type == NPWindowTypeDrawable ||
            (window->type == NPWindowTypeWindow && window->window != nullptr));
}

// The drawing model the browser offers the instance: windowless first, else windowed through XEmbed.
bool OffersWindowless(NPP instance) {
    NPBool offered = 0;
    return NPN_GetValue(instance, NPNVSupportsWindowless, &offered) == NPERR_NO_ERROR && offered;
}
bool OffersXEmbed(NPP instance) {
    NPBool offered = 0;
    return NPN_GetValue(instance, NPNVSupportsXEmbedBool, &offered) == NPERR_NO_ERROR && offered;
}

// The browser's window the instance is in: the one the browser names, else the socket of a windowed record.
unsigned long BrowserWindowOf(NPP instance, const NPWindow& window) {
    unsigned long named = 0;
    if (NPN_GetValue(instance, NPNVnetscapeWindow, &named) == NPERR_NO_ERROR && named != 0) return named;
    return window.type == NPWindowTypeWindow ? reinterpret_cast<uintptr_t>(window.window) : 0;
}

void InvalidateThrough(NPP instance, NPRect* rect) {
    NPN_InvalidateRect(instance, rect);
}

}  // namespace

// ---- exports ----

namespace {

void FillEntries(NPPluginFuncs* pluginFuncs) {
    pluginFuncs->version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
    pluginFuncs->newp = NPP_New;
    pluginFuncs->destroy = NPP_Destroy;
    pluginFuncs->setwindow = NPP_SetWindow;
    pluginFuncs->newstream = NPP_NewStream;
    pluginFuncs->destroystream = NPP_DestroyStream;
    pluginFuncs->asfile = NPP_StreamAsFile;
    pluginFuncs->writeready = NPP_WriteReady;
    pluginFuncs->write = NPP_Write;
    pluginFuncs->print = NPP_Print;
    pluginFuncs->event = nullptr;
}

}  // namespace

NPError NP_GetEntryPoints(NPPluginFuncs* pluginFuncs) {
    if (pluginFuncs == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
    // The table must hold every entry filled here; a smaller one would be written past its end.
    if (!Holds(pluginFuncs->size, QSM_FIELD_END(NPPluginFuncs, event))) return NPERR_INVALID_FUNCTABLE_ERROR;
    FillEntries(pluginFuncs);
    PluginFuncs = pluginFuncs;
    return NPERR_NO_ERROR;
}

NPError NP_Initialize(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs) {
    if (browserFuncs == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
    BrowserFuncs = browserFuncs;
    qsm::InstallScoreHooks();
    // The browser calls on its window thread: the wait cursor shows while a score loads or is saved.
    qsm::InstallStatusAndCursorHooks();
    if ((browserFuncs->version >> 8) > NP_VERSION_MAJOR) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    if (PluginFuncs == nullptr && pluginFuncs != nullptr) {
        // The Unix form: the table to fill comes here, with room for the entries of that form.
        if (!Holds(pluginFuncs->size, QSM_FIELD_END(NPPluginFuncs, event)))
            return NPERR_INVALID_FUNCTABLE_ERROR;
        FillEntries(pluginFuncs);
        pluginFuncs->event = NPP_HandleEvent;
        if (Holds(pluginFuncs->size, QSM_FIELD_END(NPPluginFuncs, getvalue)))
            pluginFuncs->getvalue = NPP_GetValue;
        PluginFuncs = pluginFuncs;
        UnixForm = true;
    }
    if ((browserFuncs->version & 0xFF) >= NPVERS_HAS_NOTIFICATION && PluginFuncs != nullptr) {
        // Only into the table kept by NP_GetEntryPoints, and only as far as the browser made it.
        if (Holds(PluginFuncs->size, QSM_FIELD_END(NPPluginFuncs, urlnotify)))
            PluginFuncs->urlnotify = NPP_URLNotify;
        if (Holds(PluginFuncs->size, QSM_FIELD_END(NPPluginFuncs, javaClass)))
            PluginFuncs->javaClass = QueryJavaClass();
    }
    const NPError result = NPP_Initialize();
    // A browser of the Unix form runs its own event loop: the window manager runs from it, and the
    // plug-in's dialogs and message boxes show on the display.
    if (result == NPERR_NO_ERROR && UnixForm) {
        // As the viewer does at its start: a test names a file that records what is played.
        static const bool recording = qsm::mm::InstallTestRecorderFromEnvironment();
        (void)recording;
        NPN_PluginThreadAsyncCallProcPtr async = nullptr;
        if (Holds(browserFuncs->size, QSM_FIELD_END(NPNetscapeFuncs, pluginthreadasynccall)))
            async = browserFuncs->pluginthreadasynccall;
        qsm::np::StartBrowserLoop(async);
        qsm::np::SetQuietHook(DeleteEnded);
        qsm::np::SetModalPassHook(EndInstancesOffTheirPages);
    }
    return result;
}

NPError NP_Shutdown() {
    DeleteEnded();
    Sites.clear();
    KeptCopies.clear();
    Elements.clear();
    DocumentName = nullptr;
    ContainsName = nullptr;
    DeliveredCopies.reset();
    qsm::np::StopBrowserLoop();
    NPP_Shutdown();
    BrowserFuncs = nullptr;
    if (UnixForm) {
        // The browser may load the plug-in anew and hand over another table.
        PluginFuncs = nullptr;
        UnixForm = false;
    }
    return NPERR_NO_ERROR;
}

const char* NP_GetMIMEDescription() {
    // "type:extension:description" for each type; the description is the file type's name without the
    // pattern list, whose ';' would end the entry.
    static std::string description;
    std::string name = VersionString("FileOpenName");
    const size_t pattern = name.find(" (");
    if (pattern != std::string::npos) name.resize(pattern);
    std::istringstream types(VersionString("MIMEType"));
    std::istringstream extensions(VersionString("FileExtents"));
    std::string type, extension;
    description.clear();
    while (std::getline(types, type, '|')) {
        if (!std::getline(extensions, extension, '|')) extension.clear();
        if (type.empty()) continue;
        if (!description.empty()) description += ';';
        description += type + ':' + extension + ':' + name;
    }
    return description.c_str();
}

NPError NP_GetValue(void*, NPPVariable variable, void* value) {
    if (value == nullptr) return NPERR_INVALID_PARAM;
    return RegistrationValue(variable, value) ? NPERR_NO_ERROR : NPERR_GENERIC_ERROR;
}

// ---- process ----

NPError NPP_Initialize() {
    if (Application == nullptr)
        Application = new TApplication("ALIAS", Module != nullptr ? Module->GetInstance() : nullptr);
    // The window system's touch and gesture functions, for the score view's gestures.
    if (Touch == nullptr) Touch = new TouchApi;
    SysInfo.SetNames("QuillStave Software", "QuillStave Composer 2 Viewer");
    return NPERR_NO_ERROR;
}

void NPP_Shutdown() {
    delete Touch;
    Touch = nullptr;
    delete Application;
    Application = nullptr;
}

JRIGlobalRef NPP_GetJavaClass() {
    return nullptr;
}

// ---- instances ----

NPError NPP_New(NPMIMEType, NPP instance, uint16 mode, int16 argc, char* argn[], char* argv[], NPSavedData*) {
    if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
    if (!TMusicFonts::IsFontInstalled(nullptr)) {
        MessageBoxA(nullptr,
                    "The QSM true-type font (qsm2stda.ttf) cannot be found on the system.\n\n"
                    "Please install the font, then try again.",
                    "Font Error", MB_TASKMODAL | MB_ICONEXCLAMATION);
        return NPERR_INVALID_INSTANCE_ERROR;
    }
    CPlugin* plugin = new (std::nothrow) CPlugin(Application, ModuleHandle, instance, mode, argc, argn, argv);
    if (plugin == nullptr) return NPERR_OUT_OF_MEMORY_ERROR;
    instance->pdata = plugin;
    const TSource source = PageSource(argc, argn, argv);
    if (UnixForm && !source.Url.empty()) Probes[instance].Url = source.Url;
    // No file will come: the player shows the score of a file that failed to load.
    if (mode == NP_EMBED && source.Empty) plugin->OnStreamFailed();
    // Windowless where the browser offers it: its window records are then drawables, which a site shows.
    if (UnixForm && qsm::np::BrowserLoopRunning() && OffersWindowless(instance)) {
        NPN_SetValue(instance, NPPVpluginWindowBool, nullptr);
        NPN_SetValue(instance, NPPVpluginTransparentBool, nullptr);
    }
    LeaveCall();
    return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData**) {
    if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
    if (PluginOf(instance) != nullptr) DeletePlugin(instance);
    LeaveCall();
    return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP instance, NPWindow* window) {
    if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
    CPlugin* plugin = PluginOf(instance);
    if (plugin == nullptr) return NPERR_GENERIC_ERROR;
    HWND hwnd = window != nullptr ? static_cast<HWND>(window->window) : nullptr;
    if (IsSiteRecord(window)) {
        // The instance's rectangle on the page: its site stands for the browser's window.
        std::unique_ptr<qsm::np::TPluginSite>& site = Sites[instance];
        if (!site) site = std::make_unique<qsm::np::TPluginSite>(instance, InvalidateThrough);
        hwnd = site->SetWindow(*window) ? site->GetHandle() : nullptr;
        site->SetBrowserWindow(BrowserWindowOf(instance, *window));
    }
    if (hwnd != nullptr && IsWindow(hwnd)) {
        if (!plugin->IsInitialised() && !plugin->Init(hwnd, "NPQSMW32"))
            return NPERR_MODULE_LOAD_FAILED_ERROR;
        plugin->Resize();
        if (UnixForm) KeepElement(instance);
        AskForSource(instance);
    } else {
        DeletePlugin(instance);
    }
    LeaveCall();
    return NPERR_NO_ERROR;
}

NPError NPP_NewStream(NPP instance, NPMIMEType, NPStream* stream, NPBool, uint16* stype) {
    if (instance == nullptr || PluginOf(instance) == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
    if (stream != nullptr && stream->notifyData == &ProbeTag) {
        // The instance's own request found the file: the browser's delivery brings it.
        auto it = Probes.find(instance);
        if (it != Probes.end()) it->second.Reached = true;
        return NPERR_GENERIC_ERROR;
    }
    if (stype != nullptr) *stype = NP_ASFILEONLY;
    return NPERR_NO_ERROR;
}

NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
    // The browser ended the file's stream without the whole file (an HTTP error, a transfer cut off, a
    // network error, a load the user stopped): the player shows the score of a file that failed to load. The
    // instance's own request of the file is not the file's stream.
    if (instance == nullptr || PluginOf(instance) == nullptr || reason == NPRES_DONE ||
        (stream != nullptr && stream->notifyData == &ProbeTag))
        return NPERR_NO_ERROR;
    PluginOf(instance)->OnStreamFailed();
    LeaveCall();
    return NPERR_NO_ERROR;
}

void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname) {
    if (instance == nullptr || PluginOf(instance) == nullptr || fname == nullptr || *fname == '\0') return;
    std::string kept;
    if (UnixForm) kept = KeepDeliveredFile(instance, fname, stream != nullptr ? stream->url : nullptr);
    PluginOf(instance)->OnStreamAsFile(kept.empty() ? fname : kept.c_str());
    LeaveCall();
}

int32 NPP_WriteReady(NPP, NPStream*) {
    return 0;
}

int32 NPP_Write(NPP, NPStream*, int32, int32, void*) {
    return 0;
}

void NPP_Print(NPP instance, NPPrint* platformPrint) {
    if (instance != nullptr && PluginOf(instance) != nullptr) PluginOf(instance)->Print(platformPrint);
}

void NPP_URLNotify(NPP instance, const char*, NPReason reason, void* notifyData) {
    if (instance == nullptr || notifyData != &ProbeTag) return;
    auto it = Probes.find(instance);
    if (it == Probes.end()) return;
    const bool failed = !it->second.Reached && reason != NPRES_DONE;
    Probes.erase(it);
    if (failed && PluginOf(instance) != nullptr) PluginOf(instance)->OnStreamFailed();
    LeaveCall();
}

int16 NPP_HandleEvent(NPP instance, void* event) {
    if (instance == nullptr || event == nullptr) return 0;
    auto site = Sites.find(instance);
    if (site == Sites.end() || !site->second) return 0;
    const bool used = site->second->HandleEvent(event);
    if (!qsm::np::PluginCodeRunning()) DeleteEnded();
    return used ? 1 : 0;
}

NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value) {
    if (value == nullptr) return NPERR_INVALID_PARAM;
    if (RegistrationValue(variable, value)) return NPERR_NO_ERROR;
    if (variable == NPPVpluginNeedsXEmbed) {
        // Windowed only where the browser offers no windowless drawing, and then through XEmbed.
        *static_cast<NPBool*>(value) =
            UnixForm && instance != nullptr && !OffersWindowless(instance) && OffersXEmbed(instance);
        return NPERR_NO_ERROR;
    }
    return NPERR_GENERIC_ERROR;
}

// ---- the browser's functions ----

void NPN_Version(int* pluginMajor, int* pluginMinor, int* browserMajor, int* browserMinor) {
    *pluginMajor = NP_VERSION_MAJOR;
    *pluginMinor = NP_VERSION_MINOR;
    *browserMajor = BrowserFuncs != nullptr ? BrowserFuncs->version >> 8 : 0;
    *browserMinor = BrowserMinor();
}

// A missing browser table or function answers as a browser too old for it.
#define QSM_BROWSER_CALL(field, gate, refusal, ...)                                               \
    do {                                                                                          \
        if (BrowserMinor() < (gate) || BrowserFuncs == nullptr || BrowserFuncs->field == nullptr) \
            return refusal;                                                                       \
        return BrowserFuncs->field(__VA_ARGS__);                                                  \
    } while (false)

NPError NPN_GetURLNotify(NPP instance, const char* url, const char* target, void* notifyData) {
    QSM_BROWSER_CALL(geturlnotify, NPVERS_HAS_NOTIFICATION, NPERR_INCOMPATIBLE_VERSION_ERROR, instance, url,
                     target, notifyData);
}

NPError NPN_GetURL(NPP instance, const char* url, const char* target) {
    QSM_BROWSER_CALL(geturl, NPVERS_HAS_STREAMOUTPUT, NPERR_INCOMPATIBLE_VERSION_ERROR, instance, url,
                     target);
}

NPError NPN_PostURLNotify(NPP instance, const char* url, const char* target, uint32 len, const char* buf,
                          NPBool file, void* notifyData) {
    QSM_BROWSER_CALL(posturlnotify, NPVERS_HAS_NOTIFICATION, NPERR_INCOMPATIBLE_VERSION_ERROR, instance, url,
                     target, len, buf, file, notifyData);
}

NPError NPN_PostURL(NPP instance, const char* url, const char* target, uint32 len, const char* buf,
                    NPBool file) {
    QSM_BROWSER_CALL(posturl, NPVERS_HAS_STREAMOUTPUT, NPERR_INCOMPATIBLE_VERSION_ERROR, instance, url,
                     target, len, buf, file);
}

NPError NPN_RequestRead(NPStream* stream, NPByteRange* rangeList) {
    QSM_BROWSER_CALL(requestread, NPVERS_HAS_STREAMOUTPUT, NPERR_INCOMPATIBLE_VERSION_ERROR, stream,
                     rangeList);
}

NPError NPN_NewStream(NPP instance, NPMIMEType type, const char* target, NPStream** stream) {
    QSM_BROWSER_CALL(newstream, NPVERS_HAS_STREAMOUTPUT, NPERR_INCOMPATIBLE_VERSION_ERROR, instance, type,
                     target, stream);
}

int32 NPN_Write(NPP instance, NPStream* stream, int32 len, void* buffer) {
    QSM_BROWSER_CALL(write, NPVERS_HAS_STREAMOUTPUT, -1, instance, stream, len, buffer);
}

NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
    QSM_BROWSER_CALL(destroystream, NPVERS_HAS_STREAMOUTPUT, NPERR_INCOMPATIBLE_VERSION_ERROR, instance,
                     stream, reason);
}

void NPN_Status(NPP instance, const char* message) {
    if (BrowserFuncs != nullptr && BrowserFuncs->status != nullptr) BrowserFuncs->status(instance, message);
}

const char* NPN_UserAgent(NPP instance) {
    QSM_BROWSER_CALL(uagent, 0, nullptr, instance);
}

void* NPN_MemAlloc(uint32 size) {
    QSM_BROWSER_CALL(memalloc, 0, nullptr, size);
}

void NPN_MemFree(void* ptr) {
    if (BrowserFuncs != nullptr && BrowserFuncs->memfree != nullptr) BrowserFuncs->memfree(ptr);
}

uint32 NPN_MemFlush(uint32 size) {
    QSM_BROWSER_CALL(memflush, 0, 0, size);
}

void NPN_ReloadPlugins(NPBool reloadPages) {
    if (BrowserFuncs != nullptr && BrowserFuncs->reloadplugins != nullptr)
        BrowserFuncs->reloadplugins(reloadPages);
}

JRIEnv* NPN_GetJavaEnv() {
    QSM_BROWSER_CALL(getJavaEnv, 0, nullptr);
}

jref NPN_GetJavaPeer(NPP instance) {
    QSM_BROWSER_CALL(getJavaPeer, 0, nullptr, instance);
}

NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value) {
    if (BrowserFuncs == nullptr || !Holds(BrowserFuncs->size, QSM_FIELD_END(NPNetscapeFuncs, getvalue)) ||
        BrowserFuncs->getvalue == nullptr)
        return NPERR_GENERIC_ERROR;
    return BrowserFuncs->getvalue(instance, variable, value);
}

NPError NPN_SetValue(NPP instance, NPPVariable variable, void* value) {
    if (BrowserFuncs == nullptr || !Holds(BrowserFuncs->size, QSM_FIELD_END(NPNetscapeFuncs, setvalue)) ||
        BrowserFuncs->setvalue == nullptr)
        return NPERR_GENERIC_ERROR;
    return BrowserFuncs->setvalue(instance, variable, value);
}

void NPN_InvalidateRect(NPP instance, NPRect* rect) {
    if (BrowserFuncs != nullptr &&
        Holds(BrowserFuncs->size, QSM_FIELD_END(NPNetscapeFuncs, invalidaterect)) &&
        BrowserFuncs->invalidaterect != nullptr)
        BrowserFuncs->invalidaterect(instance, rect);
}
