// Device contexts: creation, saved states, attributes, mapping modes and device capabilities.
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/text.h"

namespace qsm::gdi {

void UnregisterDC(DC* dc);

namespace {

// New DCs start from this screen size and DPI; SetScreenMetrics and SetScreenDpi change them.
int g_screenWidth = 1920;
int g_screenHeight = 1080;
std::atomic<int> g_screenDpi{96};
// CreateDCA and CreateICA pass every non-display driver to this factory; while it is null, no
// printer DC can be made.
PrinterDCFactory g_printerFactory = nullptr;

// Each DC starts at the screen's DPI and size, and its creator overrides them. The caller must
// register the DC.
DC* NewDC(DCKind kind) {
    auto* dc = new DC;
    dc->kind = kind;
    dc->dpiX = dc->dpiY = g_screenDpi;
    dc->width = g_screenWidth;
    dc->height = g_screenHeight;
    InitDCObjects(dc);
    return dc;
}

// Window and viewport extents of the fixed metric modes for this DC's resolution.
void FixedExtents(DC& dc) {
    // Logical units per inch for each fixed mode: 254 tenths of a millimetre, 2540 hundredths, 100
    // or 1000 fractions of an inch, and 1440 twips.
    int perInch = 0;
    switch (dc.st.mapMode) {
        case MM_LOMETRIC:
            perInch = 254;
            break;
        case MM_HIMETRIC:
            perInch = 2540;
            break;
        case MM_LOENGLISH:
            perInch = 100;
            break;
        case MM_HIENGLISH:
            perInch = 1000;
            break;
        case MM_TWIPS:
            perInch = 1440;
            break;
        // MM_TEXT and the free modes keep their extents.
        default:
            return;
    }
    dc.st.winExt = {perInch, perInch};
    // The negative y extent makes logical y grow upward. For example, MM_LOMETRIC at 600 dpi gives
    // 254:600 and 254:-600, so y = 100 maps about 236 pixels up.
    dc.st.vpExt = {dc.dpiX, -dc.dpiY};
}

void FixIsotropic(DC& dc) {
    if (dc.st.mapMode != MM_ISOTROPIC) return;
    // Shrink the larger viewport extent so that one logical unit is as long on both axes.
    double sx = std::fabs(static_cast<double>(dc.st.vpExt.cx) / dc.st.winExt.cx);
    double sy = std::fabs(static_cast<double>(dc.st.vpExt.cy) / dc.st.winExt.cy);
    if (sx > sy) {
        int v = static_cast<int>(std::lround(sy * std::abs(dc.st.winExt.cx)));
        // The product is formed in 64 bits so that large extents cannot overflow it.
        dc.st.vpExt.cx = (dc.st.vpExt.cx * static_cast<int64_t>(dc.st.winExt.cx)) >= 0 ? v : -v;
    } else if (sy > sx) {
        int v = static_cast<int>(std::lround(sx * std::abs(dc.st.winExt.cy)));
        dc.st.vpExt.cy = (dc.st.vpExt.cy * static_cast<int64_t>(dc.st.winExt.cy)) >= 0 ? v : -v;
    }
}

}  // namespace

double ScaleX(const DC& dc) {
    return static_cast<double>(dc.st.vpExt.cx) / dc.st.winExt.cx;
}
double ScaleY(const DC& dc) {
    return static_cast<double>(dc.st.vpExt.cy) / dc.st.winExt.cy;
}

// For example, with window origin 10, scale 2 and viewport origin 5, logical 20 maps to (20 - 10)
// * 2 + 5 = 25.
void ToDevice(const DC& dc, double lx, double ly, double* dx, double* dy) {
    *dx = (lx - dc.st.winOrg.x) * ScaleX(dc) + dc.st.vpOrg.x;
    *dy = (ly - dc.st.winOrg.y) * ScaleY(dc) + dc.st.vpOrg.y;
}

void SetDCSurface(DC& dc, cairo_surface_t* surface) {
    // Batched drawing and the kept clip belong to the old cairo context, so they are settled
    // before it is destroyed.
    FlushBatch(dc);
    DropKeptClip(dc);
    if (dc.cr) cairo_destroy(dc.cr);
    dc.cr = nullptr;
    if (dc.surface) cairo_surface_destroy(dc.surface);
    // The DC takes its own reference, so the caller keeps its reference. Null detaches the surface
    // and leaves no context.
    dc.surface = surface ? cairo_surface_reference(surface) : nullptr;
    if (dc.surface) {
        dc.cr = cairo_create(dc.surface);
        // GDI does not antialias lines, curves or fills: raster surfaces draw them with whole pixels, unless
        // the DC was asked to draw smoothly.
        if (cairo_surface_get_type(dc.surface) == CAIRO_SURFACE_TYPE_IMAGE)
            cairo_set_antialias(dc.cr, dc.smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    }
}

// Returns the previous setting. When the setting does not change, nothing is flushed.
bool SetDCSmoothing(HDC hdc, bool on) {
    DC* dc = ToDC(hdc);
    if (!dc) return false;
    const bool was = dc->smooth;
    if (was == on) return was;
    // The setting lives on the context below any state a drawing keeps on it.
    FlushBatch(*dc);
    DropKeptClip(*dc);
    dc->smooth = on;
    // As in SetDCSurface, only image surfaces change their antialiasing; other surfaces keep
    // cairo's default.
    if (dc->cr && dc->surface && cairo_surface_get_type(dc->surface) == CAIRO_SURFACE_TYPE_IMAGE)
        cairo_set_antialias(dc->cr, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    if (dc->recording) Record(*dc, "SetDCSmoothing", {on ? 1 : 0});
    return was;
}

void SetScreenMetrics(int width, int height, int dpi) {
    g_screenWidth = width;
    g_screenHeight = height;
    SetScreenDpi(dpi);
}

void SetScreenDpi(int dpi) {
    // A non-positive DPI falls back to 96, and the stock fonts are rescaled to the new value.
    g_screenDpi = dpi > 0 ? dpi : 96;
    ScaleStockFonts(g_screenDpi.load());
}

int ScreenDpi() {
    return g_screenDpi;
}

HDC CreateSurfaceDC(cairo_surface_t* surface, int dpi) {
    // Null or failed surfaces are refused. Only image surfaces give the DC their pixel size;
    // others keep the screen size from NewDC.
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    DC* dc = NewDC(DCKind::Surface);
    dc->dpiX = dc->dpiY = dpi > 0 ? dpi : g_screenDpi.load();
    if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
        dc->width = cairo_image_surface_get_width(surface);
        dc->height = cairo_image_surface_get_height(surface);
    }
    SetDCSurface(*dc, surface);
    return RegisterDC(dc);
}

void SetDCOrigin(HDC hdc, int x, int y) {
    if (DC* dc = ToDC(hdc)) dc->origin = {x, y};
}

// The DC keeps its own copy of the region, so the caller may delete rgn. A null or non-region
// handle leaves no system clip.
void SetDCSystemClip(HDC hdc, HRGN rgn) {
    DC* dc = ToDC(hdc);
    if (!dc) return;
    if (dc->sysClip) cairo_region_destroy(dc->sysClip);
    dc->sysClip = nullptr;
    if (auto* r = ToObjectOf<Region>(rgn, OBJ_REGION)) dc->sysClip = cairo_region_copy(r->rgn);
}

HDC CreatePdfDC(const char* path, double widthPt, double heightPt, int dpi) {
    if (widthPt <= 0 || heightPt <= 0 || dpi <= 0) return nullptr;
    DC* dc = NewDC(DCKind::Pdf);
    dc->dpiX = dc->dpiY = dpi;
    dc->pageWidthPt = widthPt;
    dc->pageHeightPt = heightPt;
    // For example, A4 (595.276 x 841.89 pt) at 600 dpi gives 4961 x 7016 device pixels.
    dc->width = static_cast<int>(std::lround(widthPt * dpi / 72.0));
    dc->height = static_cast<int>(std::lround(heightPt * dpi / 72.0));
    // The PDF writer takes half device pixels, and scales them to points itself: shapes drawn on the pixel
    // grid, and the pen's half-pixel offsets, then have whole numbers for coordinates.
    dc->baseScale = 2.0;
    // Without a path no file is started yet; StartDocA takes one from the job hooks or from
    // DOCINFO. When the file cannot be started, the DC is freed before it is ever registered.
    if (path) {
        dc->pdfPath = path;
        if (!StartPdfFile(*dc)) {
            ReleaseState(dc->st);
            delete dc;
            return nullptr;
        }
    }
    return RegisterDC(dc);
}

void SetPrinterDCFactory(PrinterDCFactory factory) {
    g_printerFactory = factory;
}

void SetPrinterArea(HDC hdc, const PrinterArea& area) {
    DC* dc = ToDC(hdc);
    if (!dc || dc->kind != DCKind::Pdf) return;
    dc->area = area;
    // The printable area's offsets become the drawing origin, so logical (0,0) lands at the
    // printable corner. GetDeviceCaps then reports the area's size. Non-PDF DCs are left
    // unchanged.
    dc->origin = {area.offsetX, area.offsetY};
}

void SetPrinterJobHooks(HDC hdc, PrinterJobHooks hooks) {
    if (DC* dc = ToDC(hdc); dc && dc->kind == DCKind::Pdf) dc->jobHooks = std::move(hooks);
}

std::string GetPrinterJobError(HDC hdc) {
    DC* dc = ToDC(hdc);
    // An unknown or non-PDF handle gives an empty text.
    return dc && dc->kind == DCKind::Pdf ? dc->jobError : std::string();
}

HDC CreateRecordingDC(int dpi, int width, int height) {
    DC* dc = NewDC(DCKind::Recording);
    // Unlike CreateSurfaceDC, a non-positive DPI falls back to 96, not to the screen's DPI.
    // Recording is on from the start and the DC has no surface.
    dc->dpiX = dc->dpiY = dpi > 0 ? dpi : 96;
    dc->width = width;
    dc->height = height;
    dc->recording = true;
    return RegisterDC(dc);
}

void SetRecording(HDC hdc, bool on) {
    if (DC* dc = ToDC(hdc)) dc->recording = on;
}

const std::vector<GdiRecord>& GetRecords(HDC hdc) {
    // Unknown handles get this empty vector, so a reference can always be returned.
    static const std::vector<GdiRecord> empty;
    DC* dc = ToDC(hdc);
    return dc ? dc->records : empty;
}

void ClearRecords(HDC hdc) {
    if (DC* dc = ToDC(hdc)) dc->records.clear();
}

}  // namespace qsm::gdi

using namespace qsm::gdi;

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* devmode) {
    // A null driver or "DISPLAY" in any case makes a screen DC. Every other driver goes to the
    // factory as a full DC, or gives null when no factory is set.
    if (driver && strcasecmp(driver, "DISPLAY") != 0)
        return g_printerFactory ? g_printerFactory(driver, device, output, devmode, false) : nullptr;
    return RegisterDC(NewDC(DCKind::Screen));
}

HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* devmode) {
    // An information context of a printer is a printer DC that is never given a job.
    if (driver && strcasecmp(driver, "DISPLAY") != 0)
        return g_printerFactory ? g_printerFactory(driver, device, output, devmode, true) : nullptr;
    // A display information context is a screen DC marked Info.
    HDC hdc = CreateDCA(driver, device, output, devmode);
    if (DC* dc = ToDC(hdc)) dc->kind = DCKind::Info;
    return hdc;
}

HDC CreateCompatibleDC(HDC hdc) {
    // A null reference makes a DC at the screen's DPI, while a non-null handle that is not a DC
    // fails.
    DC* ref = hdc ? ToDC(hdc) : nullptr;
    if (hdc && !ref) return nullptr;
    DC* dc = NewDC(DCKind::Memory);
    if (ref) {
        dc->dpiX = ref->dpiX;
        dc->dpiY = ref->dpiY;
    }
    // A new memory DC holds a 1 x 1 monochrome bitmap.
    static HBITMAP stockBitmap = [] {
        HBITMAP b = CreateBitmap(1, 1, 1, 1, nullptr);
        ToObject(b)->stock = true;
        return b;
    }();
    dc->width = dc->height = 1;
    auto* bm = ToObjectOf<Bitmap>(stockBitmap, OBJ_BITMAP);
    dc->bitmap = bm;
    AddRef(bm);
    // The stock bitmap may sit in several DCs; none draws into it.
    return RegisterDC(dc);
}

BOOL DeleteDC(HDC hdc) {
    DC* dc = ToDC(hdc);
    if (!dc) return FALSE;
    // A job left open: a plain PDF DC finishes its file; a printer's job is discarded, never handed on
    // half done.
    if (dc->kind == DCKind::Pdf && dc->docStarted) {
        if (dc->jobHooks.finished)
            AbortDoc(hdc);
        else
            EndDoc(hdc);
    }
    // A file made with the DC and never started as a document is dropped.
    if (dc->kind == DCKind::Pdf && dc->pdf) AbandonPdfFile(*dc);
    UnregisterDC(dc);
    // The saved states and then the current one drop their references to selected objects.
    for (auto& s : dc->saved)
        ReleaseState(s);
    ReleaseState(dc->st);
    SetDCSurface(*dc, nullptr);
    Release(dc->bitmap);
    dc->bitmap = nullptr;
    if (dc->sysClip) cairo_region_destroy(dc->sysClip);
    ForgetDrawingClip(*dc);
    delete dc;
    return TRUE;
}

int SaveDC(HDC hdc) {
    DC* dc = ToDC(hdc);
    if (!dc) return 0;
    // The copy retains its objects, so later selections cannot free them. The returned depth is 1
    // after the first save.
    if (dc->recording) Record(*dc, "SaveDC", {});
    DCState copy = dc->st;
    RetainState(copy);
    dc->saved.push_back(copy);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
    DC* dc = ToDC(hdc);
    if (!dc) return FALSE;
    int n = static_cast<int>(dc->saved.size());
    // A negative value counts back from the top: with 3 saved states, -1 gives level 3 and -2
    // gives level 2. Level 0 or a level past the top fails.
    int level = saved < 0 ? n + saved + 1 : saved;
    if (level < 1 || level > n) return FALSE;
    if (dc->recording) Record(*dc, "RestoreDC", {saved});
    // States above the level are dropped, and then the state at that level becomes current and
    // leaves the stack. For example, restoring 2 of 3 leaves a depth of 1.
    while (static_cast<int>(dc->saved.size()) > level) {
        ReleaseState(dc->saved.back());
        dc->saved.pop_back();
    }
    ReleaseState(dc->st);
    dc->st = dc->saved.back();
    dc->saved.pop_back();
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
    DC* dc = ToDC(hdc);
    if (!dc) return 0;
    // Only PDF DCs count as printers. Their printable area is used only when both of its sizes are
    // positive.
    bool printer = dc->kind == DCKind::Pdf;
    bool area = printer && dc->area.width > 0 && dc->area.height > 0;
    switch (index) {
        case DRIVERVERSION:
            return 0x4000;
        case TECHNOLOGY:
            return printer ? DT_RASPRINTER : DT_RASDISPLAY;
        case HORZSIZE:
            // For example, 4961 pixels at 600 dpi give lround(210.02) = 210 mm.
            return static_cast<int>(std::lround((area ? dc->area.width : dc->width) * 25.4 / dc->dpiX));
        case VERTSIZE:
            return static_cast<int>(std::lround((area ? dc->area.height : dc->height) * 25.4 / dc->dpiY));
        case HORZRES:
            return area ? dc->area.width : dc->width;
        case VERTRES:
            return area ? dc->area.height : dc->height;
        case PHYSICALWIDTH:
            return printer ? dc->width : 0;
        case PHYSICALHEIGHT:
            return printer ? dc->height : 0;
        case PHYSICALOFFSETX:
            return area ? dc->area.offsetX : 0;
        case PHYSICALOFFSETY:
            return area ? dc->area.offsetY : 0;
        case BITSPIXEL:
            // A DC holding a 1-bit bitmap, such as a fresh memory DC, reports 1 bit per pixel;
            // every other DC reports 32.
            return dc->bitmap && dc->bitmap->bitCount == 1 ? 1 : 32;
        case PLANES:
            return 1;
        case NUMCOLORS:
            return -1;
        case SIZEPALETTE:
            return 0;
        case RASTERCAPS:
            return RC_BITBLT | RC_STRETCHBLT;
        case LOGPIXELSX:
            return dc->dpiX;
        case LOGPIXELSY:
            return dc->dpiY;
        default:
            return 0;
    }
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    DC* dc = ToDC(hdc);
    if (!dc) return CLR_INVALID;
    if (dc->recording) Record(*dc, "SetTextColor", {static_cast<int32_t>(color)});
    COLORREF old = dc->st.textColor;
    // Only the colour bytes are stored, so the top byte is masked off.
    dc->st.textColor = color & 0xFFFFFF;
    return old;
}
COLORREF GetTextColor(HDC hdc) {
    DC* dc = ToDC(hdc);
    return dc ? dc->st.textColor : CLR_INVALID;
}
COLORREF SetBkColor(HDC hdc, COLORREF color) {
    DC* dc = ToDC(hdc);
    if (!dc) return CLR_INVALID;
    if (dc->recording) Record(*dc, "SetBkColor", {static_cast<int32_t>(color)});
    COLORREF old = dc->st.bkColor;
    dc->st.bkColor = color & 0xFFFFFF;
    return old;
}
COLORREF GetBkColor(HDC hdc) {
    DC* dc = ToDC(hdc);
    return dc ? dc->st.bkColor : CLR_INVALID;
}
int SetBkMode(HDC hdc, int mode) {
    DC* dc = ToDC(hdc);
    // Modes other than these two return 0 and change or record nothing.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    if (dc->recording) Record(*dc, "SetBkMode", {mode});
    int old = dc->st.bkMode;
    dc->st.bkMode = mode;
    return old;
}
int GetBkMode(HDC hdc) {
    DC* dc = ToDC(hdc);
    return dc ? dc->st.bkMode : 0;
}
UINT SetTextAlign(HDC hdc, UINT align) {
    DC* dc = ToDC(hdc);
    if (!dc) return GDI_ERROR;
    if (dc->recording) Record(*dc, "SetTextAlign", {static_cast<int32_t>(align)});
    UINT old = dc->st.textAlign;
    dc->st.textAlign = align;
    return old;
}
UINT GetTextAlign(HDC hdc) {
    DC* dc = ToDC(hdc);
    return dc ? dc->st.textAlign : GDI_ERROR;
}
int SetROP2(HDC hdc, int rop) {
    DC* dc = ToDC(hdc);
    if (!dc || rop < R2_BLACK || rop > R2_WHITE) return 0;
    if (dc->recording) Record(*dc, "SetROP2", {rop});
    int old = dc->st.rop2;
    dc->st.rop2 = rop;
    return old;
}
int GetROP2(HDC hdc) {
    DC* dc = ToDC(hdc);
    return dc ? dc->st.rop2 : 0;
}
int SetPolyFillMode(HDC hdc, int mode) {
    DC* dc = ToDC(hdc);
    if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
    if (dc->recording) Record(*dc, "SetPolyFillMode", {mode});
    int old = dc->st.polyFillMode;
    dc->st.polyFillMode = mode;
    return old;
}
int GetPolyFillMode(HDC hdc) {
    DC* dc = ToDC(hdc);
    return dc ? dc->st.polyFillMode : 0;
}

int SetMapMode(HDC hdc, int mode) {
    DC* dc = ToDC(hdc);
    if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    if (dc->recording) Record(*dc, "SetMapMode", {mode});
    int old = dc->st.mapMode;
    dc->st.mapMode = mode;
    // MM_TEXT resets the scale to 1:1, and fixed modes take their extents from FixedExtents. A
    // free mode entered from MM_TEXT starts at 1:1; entered from a fixed or free mode, it keeps
    // the current extents.
    if (mode == MM_TEXT) {
        dc->st.winExt = {1, 1};
        dc->st.vpExt = {1, 1};
    } else if (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) {
        if (old != MM_ISOTROPIC && old != MM_ANISOTROPIC) {
            // Entering a free mode keeps the current scale.
            if (old == MM_TEXT) {
                dc->st.winExt = {1, 1};
                dc->st.vpExt = {1, 1};
            }
        }
        FixIsotropic(*dc);
    } else {
        FixedExtents(*dc);
    }
    return old;
}
int GetMapMode(HDC hdc) {
    DC* dc = ToDC(hdc);
    return dc ? dc->st.mapMode : 0;
}

// One setter serves both origins through a pointer to the state member.
static BOOL SetPointField(HDC hdc, POINT DCState::*field, int x, int y, LPPOINT old, const char* op) {
    DC* dc = ToDC(hdc);
    if (!dc) return FALSE;
    if (dc->recording) Record(*dc, op, {x, y});
    if (old) *old = dc->st.*field;
    dc->st.*field = {x, y};
    return TRUE;
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    return SetPointField(hdc, &DCState::winOrg, x, y, old, "SetWindowOrgEx");
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    return SetPointField(hdc, &DCState::vpOrg, x, y, old, "SetViewportOrgEx");
}
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
    DC* dc = ToDC(hdc);
    if (!dc) return FALSE;
    // The offset is added to the current origin and recorded as an absolute set.
    return SetWindowOrgEx(hdc, dc->st.winOrg.x + dx, dc->st.winOrg.y + dy, old);
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
    DC* dc = ToDC(hdc);
    if (!dc) return FALSE;
    return SetViewportOrgEx(hdc, dc->st.vpOrg.x + dx, dc->st.vpOrg.y + dy, old);
}
static BOOL SetExtent(HDC hdc, SIZE DCState::*field, int x, int y, SIZE* old, const char* op) {
    DC* dc = ToDC(hdc);
    if (!dc) return FALSE;
    if (old) *old = dc->st.*field;
    // In fixed modes the old extent is still reported and TRUE is returned, but nothing changes
    // and nothing is recorded.
    if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC) return TRUE;
    // A zero extent is refused, since ScaleX and ScaleY divide by the window extent.
    if (x == 0 || y == 0) return FALSE;
    if (dc->recording) Record(*dc, op, {x, y});
    dc->st.*field = {x, y};
    // After each change the isotropic fix may shorten the viewport extent, so it can differ from
    // the value asked for.
    FixIsotropic(*dc);
    return TRUE;
}
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) {
    return SetExtent(hdc, &DCState::winExt, x, y, old, "SetWindowExtEx");
}
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) {
    return SetExtent(hdc, &DCState::vpExt, x, y, old, "SetViewportExtEx");
}
BOOL GetWindowOrgEx(HDC hdc, LPPOINT out) {
    DC* dc = ToDC(hdc);
    if (!dc || !out) return FALSE;
    *out = dc->st.winOrg;
    return TRUE;
}
BOOL GetViewportOrgEx(HDC hdc, LPPOINT out) {
    DC* dc = ToDC(hdc);
    if (!dc || !out) return FALSE;
    *out = dc->st.vpOrg;
    return TRUE;
}
BOOL GetWindowExtEx(HDC hdc, SIZE* out) {
    DC* dc = ToDC(hdc);
    if (!dc || !out) return FALSE;
    *out = dc->st.winExt;
    return TRUE;
}
BOOL GetViewportExtEx(HDC hdc, SIZE* out) {
    DC* dc = ToDC(hdc);
    if (!dc || !out) return FALSE;
    *out = dc->st.vpExt;
    return TRUE;
}
BOOL LPtoDP(HDC hdc, LPPOINT points, int count) {
    DC* dc = ToDC(hdc);
    // A zero count accepts null points. Results round to the nearest device unit.
    if (!dc || (!points && count > 0)) return FALSE;
    for (int i = 0; i < count; ++i) {
        double x, y;
        ToDevice(*dc, points[i].x, points[i].y, &x, &y);
        points[i] = {static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
    }
    return TRUE;
}
BOOL DPtoLP(HDC hdc, LPPOINT points, int count) {
    DC* dc = ToDC(hdc);
    if (!dc || (!points && count > 0)) return FALSE;
    double sx = ScaleX(*dc), sy = ScaleY(*dc);
    for (int i = 0; i < count; ++i) {
        // This is the inverse of ToDevice. For example, with viewport origin 5, scale 2 and window
        // origin 10, device 25 maps to (25 - 5) / 2 + 10 = 20.
        double x = (points[i].x - dc->st.vpOrg.x) / sx + dc->st.winOrg.x;
        double y = (points[i].y - dc->st.vpOrg.y) / sy + dc->st.winOrg.y;
        points[i] = {static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
    }
    return TRUE;
}

int SetAbortProc(HDC hdc, ABORTPROC proc) {
    DC* dc = ToDC(hdc);
    // Only PDF DCs take an abort procedure, and a null procedure stops the asking.
    if (!dc || dc->kind != DCKind::Pdf) return SP_ERROR;
    dc->abortProc = proc;
    return 1;
}

int StartDocA(HDC hdc, const DOCINFOA* info) {
    DC* dc = ToDC(hdc);
    // A second StartDocA before EndDoc or AbortDoc fails.
    if (!dc || dc->kind != DCKind::Pdf || dc->docStarted) return SP_ERROR;
    // The outputPath hook chooses the file. An empty path fails with jobError set, and any file
    // started at creation is abandoned for the hook's path.
    if (dc->jobHooks.outputPath) {
        std::string path = dc->jobHooks.outputPath(info);
        if (path.empty()) {
            dc->jobError = "no file to write the job to";
            return SP_ERROR;
        }
        AbandonPdfFile(*dc);
        SetDCSurface(*dc, nullptr);
        dc->pdf.reset();
        dc->pdfPath = path;
    }
    if (!dc->pdf) {
        // Without the hook and without a file from creation, DOCINFO's output path is required.
        if (!dc->jobHooks.outputPath) {
            if (!info || !info->lpszOutput) return SP_ERROR;
            dc->pdfPath = info->lpszOutput;
        }
        if (!StartPdfFile(*dc)) return SP_ERROR;
    }
    if (info && info->lpszDocName) {
        // The document name is the system's text (UTF-8); the file's title is Unicode.
        const std::string name = qsm::ValidUtf8(info->lpszDocName);
        // With length -1 the count includes the terminating NUL, which the resize drops.
        int n = MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, nullptr, 0);
        if (n > 0) {
            std::u16string wide(static_cast<size_t>(n), u'\0');
            MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, wide.data(), n);
            wide.resize(static_cast<size_t>(n - 1));
            dc->pdf->SetTitle(wide);
        }
    }
    dc->docStarted = true;
    dc->pageDrawn = false;
    return 1;
}

namespace {

// Asks the abort procedure; a FALSE answer discards the job as AbortDoc does.
bool JobCancelled(HDC hdc, DC& dc) {
    // The procedure is asked with 0 as its second argument, and a nonzero answer lets the job go
    // on.
    if (!dc.abortProc || dc.abortProc(hdc, 0)) return false;
    if (dc.docStarted) AbortDoc(hdc);
    return true;
}

}  // namespace

int StartPage(HDC hdc) {
    DC* dc = ToDC(hdc);
    if (!dc || dc->kind != DCKind::Pdf || !dc->docStarted) return SP_ERROR;
    if (JobCancelled(hdc, *dc)) return SP_APPABORT;
    // pageDrawn marks an open page, so EndPage fails unless StartPage came first.
    dc->pageDrawn = true;
    dc->pdf->BeginPage();
    return 1;
}

int EndPage(HDC hdc) {
    DC* dc = ToDC(hdc);
    if (!dc || dc->kind != DCKind::Pdf || !dc->docStarted || !dc->pageDrawn) return SP_ERROR;
    FlushBatch(*dc);
    // The page is written before the abort procedure is asked, so a cancel here still discards the
    // whole job, finished pages included.
    bool ok = dc->pdf->EndPage();
    // jobError takes the writer's errno, or EIO when the writer reported none. The call answers
    // SP_OUTOFDISK unless the job was cancelled.
    if (!ok) dc->jobError = std::strerror(dc->pdf->GetErrno() != 0 ? dc->pdf->GetErrno() : EIO);
    dc->pageDrawn = false;
    if (JobCancelled(hdc, *dc)) return SP_APPABORT;
    return ok ? 1 : SP_OUTOFDISK;
}

int EndDoc(HDC hdc) {
    DC* dc = ToDC(hdc);
    if (!dc || dc->kind != DCKind::Pdf || !dc->docStarted) return SP_ERROR;
    FlushBatch(*dc);
    // The writer and the surface are released even when finishing fails, so the DC can start
    // another document.
    bool ok = FinishPdfFile(*dc);
    SetDCSurface(*dc, nullptr);
    dc->pdf.reset();
    dc->pdfFaces.clear();  // kept alive only while the file could still embed their glyphs
    dc->pageDrawn = false;
    dc->docStarted = false;
    // A written file goes to the finished hook, and the hook's failure keeps any earlier error
    // text. A file that could not be written goes to the aborted hook instead.
    if (ok && dc->jobHooks.finished) {
        ok = dc->jobHooks.finished(dc->pdfPath);
        if (!ok && dc->jobError.empty()) dc->jobError = "the spooler did not take the job";
    } else if (!ok && dc->jobHooks.aborted) {
        dc->jobHooks.aborted(dc->pdfPath);  // the file could not be written: the job is dropped
    }
    return ok ? 1 : SP_ERROR;
}

int AbortDoc(HDC hdc) {
    DC* dc = ToDC(hdc);
    if (!dc || dc->kind != DCKind::Pdf || !dc->docStarted) return SP_ERROR;
    // Batched drawing is thrown away, not flushed, since the file is abandoned anyway.
    dc->batch.reset();
    AbandonPdfFile(*dc);
    SetDCSurface(*dc, nullptr);
    dc->pdf.reset();
    dc->pdfFaces.clear();  // kept alive only while the file could still embed their glyphs
    dc->pageDrawn = false;
    // With docStarted cleared, later StartPage, EndPage, EndDoc and AbortDoc calls on this job
    // answer SP_ERROR.
    dc->docStarted = false;
    if (dc->jobHooks.aborted) dc->jobHooks.aborted(dc->pdfPath);
    return 1;
}
