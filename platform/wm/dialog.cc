// Dialogs: creation from templates, the dialog window procedure, keyboard navigation, modal and modeless
// dialogs, dialog item helpers and message boxes.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/gdi/gdi_surface.h"
#include "platform/wm/control_util.h"
#include "platform/wm/dialog_template.h"

namespace qsm::wm {
namespace {

// Per-dialog state reached through Ctl. EndDialog sets ended and result, and RunModal reads them.
// def_id is the default push button's id, with 0 meaning none. saved_focus is the control that
// gets focus back on activation. base_x and base_y turn dialog units into pixels: x units are
// quarters of base_x, y units are eighths of base_y.
struct DialogState {
    HFONT font = nullptr;
    bool own_font = false;
    bool ended = false;
    INT_PTR result = 0;
    int def_id = 0;
    HWND saved_focus = nullptr;
    LONG base_x = 6;
    LONG base_y = 13;
};

// Returns null for any window whose class procedure is not DialogClassProc. This makes EndDialog,
// MapDialogRect and DialogMessageHook refuse ordinary windows.
DialogState* DlgState(HWND h) {
    Window* w = W(h);
    if (w == nullptr || w->cls->proc != DialogClassProc) return nullptr;
    return &Ctl<DialogState>(h);
}

bool Usable(HWND c) {
    return IsWindowVisible(c) && IsWindowEnabled(c);
}

LONG_PTR GetDlgLong(HWND h, int off) {
    return GetWindowLongPtrA(h, off);
}

// Asks the control itself through WM_GETDLGCODE, so default and ordinary push buttons both count
// and other button kinds do not.
bool IsPushButton(HWND c) {
    LRESULT code = SendMessageA(c, WM_GETDLGCODE, 0, 0);
    return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// Makes a push button the default one or an ordinary one, keeping its other button styles (an icon or a
// picture, the alignment of its text).
void SetPushButtonType(HWND button, bool makeDefault) {
    // Button styles live in the low word. The type bits are cleared so the new type replaces the
    // old one, and TRUE in lparam redraws the button.
    DWORD keep = static_cast<DWORD>(GetWindowLongA(button, GWL_STYLE)) & 0xFFFFu & ~BS_TYPEMASK;
    SendMessageA(button, BM_SETSTYLE, keep | (makeDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), TRUE);
}

// A null control is ignored. Controls reporting DLGC_HASSETSEL, such as edits, get all their text
// selected when focused.
void FocusControl(HWND dlg, HWND c) {
    if (c == nullptr) return;
    SetFocus(c);
    if (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(c, EM_SETSEL, 0, -1);
    // The focused push button shows as the default one; otherwise the dialog's default button does.
    int def = static_cast<int>(LOWORD(static_cast<DWORD_PTR>(SendMessageA(dlg, DM_GETDEFID, 0, 0))));
    for (HWND k = GetWindow(dlg, GW_CHILD); k != nullptr; k = GetWindow(k, GW_HWNDNEXT)) {
        if (!IsPushButton(k)) continue;
        // Example: focusing Cancel shows Cancel as default and every other push button as
        // ordinary. Focusing an edit shows as default the button whose id DM_GETDEFID reports.
        bool make_default = IsPushButton(c) ? k == c : GetDlgCtrlID(k) == def;
        SetPushButtonType(k, make_default);
    }
}

// Mnemonic: the control whose text has "&c"; a static gives the next control.
HWND FindMnemonic(HWND dlg, char c) {
    // Matching ignores case: both the key and the text's letter are lowered.
    c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (HWND k = GetWindow(dlg, GW_CHILD); k != nullptr; k = GetWindow(k, GW_HWNDNEXT)) {
        if (!Usable(k)) continue;
        std::string t = TextOf(k);
        if (SendMessageA(k, WM_GETDLGCODE, 0, 0) & DLGC_STATIC) {
            // In such a static, '&' is shown literally and marks no mnemonic.
            if (StyleOf(k) & SS_NOPREFIX) continue;
        }
        // "&&" is a literal ampersand and is stepped over. Only the first single '&' counts, and a
        // mismatch there ends the search in this control. Example: "Save && &Quit" matches 'q'.
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            if (t[i] != '&') continue;
            if (t[i + 1] == '&') {
                ++i;
                continue;
            }
            if (tolower(static_cast<unsigned char>(t[i + 1])) != c) break;
            // A label's mnemonic focuses the next usable non-static sibling in Z-order, or nothing
            // if none follows.
            if (SendMessageA(k, WM_GETDLGCODE, 0, 0) & DLGC_STATIC) {
                for (HWND n = GetWindow(k, GW_HWNDNEXT); n != nullptr; n = GetWindow(n, GW_HWNDNEXT))
                    if (Usable(n) && !(SendMessageA(n, WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) return n;
                return nullptr;
            }
            return k;
        }
    }
    return nullptr;
}

// Measures the font in a memory DC. cx/26 is twice the average letter width, so adding 1 and
// halving rounds it: 364 pixels gives 14, then 7. Both units are at least 1, even if measuring
// fails and leaves zeros.
void GetBaseUnits(HFONT font, LONG* bx, LONG* by) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SIZE s{0, 0};
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    GetTextExtentPoint32A(dc, letters, 52, &s);
    SelectObject(dc, old);
    DeleteDC(dc);
    *bx = std::max<LONG>(1, (s.cx / 26 + 1) / 2);
    *by = std::max<LONG>(1, tm.tmHeight);
}

}  // namespace

// Returns false for a window that is not a dialog, so the caller handles the message itself.
bool DialogMessageHook(HWND modal, MSG& m) {
    if (DlgState(modal) == nullptr) return false;
    return IsDialogMessageA(modal, &m) != FALSE;
}

HWND CreateDialogFromTemplate(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
    LOGFONTA lf{};
    // Negative height means character height in pixels: 8 points at 96 dpi is -MulDiv(8, 96, 72),
    // which is -11.
    lf.lfHeight = -MulDiv(t.font_points, qsm::gdi::ScreenDpi(), 72);
    lf.lfWeight = 400;
    lf.lfCharSet = DEFAULT_CHARSET;  // the controls' texts are the system's (UTF-8)
    strncpy(lf.lfFaceName, t.font_face.c_str(), LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectA(&lf);
    LONG bx = 6, by = 13;
    GetBaseUnits(font, &bx, &by);
    // Dialog units to pixels. With bx 6, 50 units are 75 pixels; with by 13, 14 units are 23
    // pixels.
    auto px = [&](int v) { return MulDiv(v, bx, 4); };
    auto py = [&](int v) { return MulDiv(v, by, 8); };
    // Visibility is held back until the items exist and WM_INITDIALOG has run.
    DWORD style = t.style & ~WS_VISIBLE;
    DWORD ex = t.ex_style | ((t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
    // DS_CONTROL makes the dialog a child without caption or system menu, and WS_EX_CONTROLPARENT
    // marks it as holding controls.
    if (style & DS_CONTROL) {
        style = (style & ~(WS_CAPTION | WS_SYSMENU | WS_POPUP)) | WS_CHILD;
        ex |= WS_EX_CONTROLPARENT;
    }
    // The template gives the client size; AdjustWindowRectEx grows it to the outer window size.
    RECT r{0, 0, px(t.cx), py(t.cy)};
    AdjustWindowRectEx(&r, style, FALSE, ex);
    int w = r.right - r.left, h = r.bottom - r.top;
    int x = px(t.x), y = py(t.y);
    Window* o = W(owner);
    // A popup's position counts from the client origin of the owner's top-level window unless
    // DS_ABSALIGN is set.
    if (!(style & WS_CHILD) && o != nullptr && !(t.style & DS_ABSALIGN)) {
        POINT p = ClientOrigin(TopLevel(o));
        x += p.x;
        y += p.y;
    }
    // Centres on the owner's top-level window, or on the screen when there is no owner. Example:
    // an area 1024 wide and a dialog 300 wide give x = 362. A negative result is clamped to 0.
    if ((t.style & DS_CENTER) || (t.x == 0 && t.y == 0 && !(style & WS_CHILD))) {
        RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (o != nullptr) GetWindowRect(TopLevel(o)->handle, &area);
        x = area.left + (area.right - area.left - w) / 2;
        y = area.top + (area.bottom - area.top - h) / 2;
        x = std::max(0, x);
        y = std::max(0, y);
    }
    HWND dlg = CreateWindowExA(ex, WC_DIALOG, t.caption.c_str(), style, x, y, w, h, owner, nullptr, nullptr,
                               nullptr);
    if (dlg == nullptr) {
        DeleteObject(font);
        return nullptr;
    }
    DialogState& st = Ctl<DialogState>(dlg);
    st.font = font;
    st.own_font = true;
    st.base_x = bx;
    st.base_y = by;
    // The procedure is set only after creation, so messages sent during CreateWindowExA get only
    // DefDlgProcA's own handling.
    SetWindowLongPtrA(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    for (const DialogItem& it : t.items) {
        // The control id travels in the menu argument. WS_VISIBLE is stripped so each control is
        // shown with SW_SHOWNA after its font is set, without activating it.
        HWND c = CreateWindowExA(it.ex_style | WS_EX_NOPARENTNOTIFY, it.cls.c_str(), it.text.c_str(),
                                 it.style & ~WS_VISIBLE, px(it.x), py(it.y), px(it.cx), py(it.cy), dlg,
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(static_cast<UINT>(it.id))),
                                 nullptr, nullptr);
        // Creating a control can destroy the dialog, after which st no longer belongs to a live
        // window.
        if (!IsWindow(dlg)) return nullptr;
        if (c == nullptr) continue;
        SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (it.style & WS_VISIBLE) ShowWindow(c, SW_SHOWNA);
        // Only the first BS_DEFPUSHBUTTON of class "BUTTON" sets def_id.
        if ((it.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && it.cls == "BUTTON" && st.def_id == 0)
            st.def_id = it.id;
    }
    HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
    // A nonzero reply means focus goes to the first tab item. A zero reply leaves saved_focus
    // null, because the dialog procedure chose focus itself.
    if (SendMessageA(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param)) {
        if (IsWindow(first)) st.saved_focus = first;
    }
    // The dialog procedure may destroy the dialog during WM_INITDIALOG.
    if (!IsWindow(dlg)) return nullptr;
    if (t.style & WS_VISIBLE) {
        ShowWindow(dlg, SW_SHOW);
        if (st.saved_focus != nullptr && IsWindow(st.saved_focus)) FocusControl(dlg, st.saved_focus);
    }
    return dlg;
}

namespace {

// Runs the dialog until EndDialog sets st.ended. The owner's top-level window is disabled only if
// it was enabled, and only that case is undone. A dialog already ended during WM_INITDIALOG is
// never shown. Hold keeps the window alive through the loop.
INT_PTR RunModal(HWND dlg, HWND owner) {
    DialogState& st = Ctl<DialogState>(dlg);
    HWND top_owner = owner != nullptr && W(owner) != nullptr ? TopLevel(W(owner))->handle : nullptr;
    bool disabled_owner = top_owner != nullptr && IsWindowEnabled(top_owner);
    if (disabled_owner) EnableWindow(top_owner, FALSE);
    if (!IsWindowVisible(dlg) && !st.ended) {
        ShowWindow(dlg, SW_SHOW);
        if (st.saved_focus != nullptr && IsWindow(st.saved_focus)) FocusControl(dlg, st.saved_focus);
    }
    std::shared_ptr<Window> keep = Hold(dlg);
    RunModalLoop(dlg, &st.ended, MSGF_DIALOGBOX);
    // A dialog destroyed by its owner while it ran ended without a result (and its state went with it).
    INT_PTR result = IsWindow(dlg) && st.ended ? st.result : -1;
    if (disabled_owner && IsWindow(top_owner)) EnableWindow(top_owner, TRUE);
    if (IsWindow(dlg)) {
        // Activation goes back to the owner before the dialog is destroyed.
        if (top_owner != nullptr && GetActiveWindow() == dlg) SetActiveWindow(top_owner);
        DestroyWindow(dlg);
    }
    return result;
}

}  // namespace

// A copy without WS_VISIBLE lets RunModal show the dialog only after the owner is disabled.
// Returns -1 if creation fails.
INT_PTR DialogBoxFromTemplate(const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param) {
    DialogTemplate modal = t;
    modal.style &= ~WS_VISIBLE;
    HWND dlg = CreateDialogFromTemplate(modal, owner, proc, param);
    if (dlg == nullptr) return -1;
    return RunModal(dlg, owner);
}

// DlgState recognises dialogs by this procedure.
LRESULT DialogClassProc(HWND h, UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefDlgProcA(h, msg, wparam, lparam);
}

namespace {

// Returns false when the RT_DIALOG resource is missing, cannot be locked, or fails to parse.
bool LoadTemplate(HINSTANCE instance, LPCSTR name, DialogTemplate* t) {
    HRSRC res = FindResourceA(instance, name, RT_DIALOG);
    if (res == nullptr) return false;
    HGLOBAL mem = LoadResource(instance, res);
    auto* data = static_cast<const char*>(LockResource(mem));
    if (data == nullptr) return false;
    return ParseDialogTemplate(data, SizeofResource(instance, res), t, nullptr);
}

// ---- message boxes ----

struct BoxInfo {
    // The MessageBoxA type flags.
    UINT type;
    // Whether one of the box's buttons is IDCANCEL.
    bool has_cancel;
};

INT_PTR BoxProc(HWND h, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_INITDIALOG:
            // lparam points at the BoxInfo in MessageBoxA's frame, which lives while RunModal
            // runs.
            SetPropA(h, "qsm.box", reinterpret_cast<HANDLE>(lparam));
            return TRUE;
        case WM_COMMAND: {
            auto* info = static_cast<BoxInfo*>(GetPropA(h, "qsm.box"));
            int id = LOWORD(wparam);
            // IDCANCEL comes from Esc or WM_CLOSE. In a box without Cancel, an OK-only box takes
            // it as OK and any other box ignores it.
            if (id == IDCANCEL && info != nullptr && !info->has_cancel) {
                // Esc closes only a box that can be cancelled, or one with a single OK button.
                if ((info->type & MB_TYPEMASK) != MB_OK) return TRUE;
                id = IDOK;
            }
            // Ends only for an existing button's id, or for IDOK.
            if (GetDlgItem(h, id) != nullptr || id == IDOK) EndDialog(h, id);
            return TRUE;
        }
        // Paints the owner-drawn icon static: a filled circle coloured by the icon kind, with a
        // white bold letter centred on it.
        case WM_DRAWITEM: {
            auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
            auto* info = static_cast<BoxInfo*>(GetPropA(h, "qsm.box"));
            if (d == nullptr || info == nullptr) return FALSE;
            UINT icon = info->type & MB_ICONMASK;
            // Hand is red, exclamation amber, and every other kind blue.
            COLORREF color = icon == MB_ICONHAND          ? RGB(0xC0, 0, 0)
                             : icon == MB_ICONEXCLAMATION ? RGB(0xE0, 0xB0, 0)
                                                          : RGB(0, 0, 0xC0);
            const char* mark = icon == MB_ICONHAND          ? "X"
                               : icon == MB_ICONEXCLAMATION ? "!"
                               : icon == MB_ICONQUESTION    ? "?"
                                                            : "i";
            HBRUSH b = CreateSolidBrush(color);
            // The null pen leaves the circle without an outline. Brush and pen are restored before
            // the brush is deleted.
            HGDIOBJ ob = SelectObject(d->hDC, b);
            HGDIOBJ op = SelectObject(d->hDC, GetStockObject(NULL_PEN));
            Ellipse(d->hDC, d->rcItem.left, d->rcItem.top, d->rcItem.right, d->rcItem.bottom);
            SelectObject(d->hDC, op);
            SelectObject(d->hDC, ob);
            DeleteObject(b);
            LOGFONTA lf{};
            lf.lfHeight = -20;
            lf.lfWeight = 700;
            strcpy(lf.lfFaceName, "Times New Roman");
            HFONT f = CreateFontIndirectA(&lf);
            HGDIOBJ of = SelectObject(d->hDC, f);
            SetBkMode(d->hDC, TRANSPARENT);
            SetTextColor(d->hDC, RGB(255, 255, 255));
            RECT r = d->rcItem;
            DrawTextA(d->hDC, mark, 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            SelectObject(d->hDC, of);
            DeleteObject(f);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

}  // namespace qsm::wm

using namespace qsm::wm;

// Returns null if the template cannot be loaded.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    DialogTemplate t;
    if (!LoadTemplate(instance, name, &t)) return nullptr;
    return CreateDialogFromTemplate(t, owner, proc, param);
}

// Returns -1 if the template cannot be loaded.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    DialogTemplate t;
    if (!LoadTemplate(instance, name, &t)) return -1;
    return DialogBoxFromTemplate(t, owner, proc, param);
}

// Only marks the end: the hidden dialog stays until RunModal destroys it after its loop sees
// ended. Returns FALSE for non-dialogs.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    DialogState* st = DlgState(dialog);
    if (st == nullptr) return FALSE;
    st->ended = true;
    st->result = result;
    // The owner is enabled again before the dialog goes, so that activation returns to it.
    HWND owner = GetWindow(dialog, GW_OWNER);
    // Setting the "qsm.keepowner" property keeps the owner disabled.
    if (owner != nullptr && !IsWindowEnabled(owner) && GetPropA(dialog, "qsm.keepowner") == nullptr)
        EnableWindow(owner, TRUE);
    ShowWindow(dialog, SW_HIDE);
    // Wakes the queue so a modal loop blocked waiting for messages rechecks ended.
    WakeQueue(CurrentQueue());
    return TRUE;
}

LRESULT DefDlgProcA(HWND h, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (W(h) == nullptr) return 0;
    // The dialog procedure goes first, and its nonzero reply means it handled the message.
    auto proc = reinterpret_cast<DLGPROC>(GetDlgLong(h, DWLP_DLGPROC));
    if (proc != nullptr) {
        // Cleared so a value left from an earlier message is not returned.
        SetWindowLongPtrA(h, DWLP_MSGRESULT, 0);
        INT_PTR r = proc(h, msg, wparam, lparam);
        // The procedure may have destroyed the dialog, so st must not be touched.
        if (W(h) == nullptr) return r;
        if (r) {
            switch (msg) {
                // For these messages the procedure's return is the answer itself, such as a brush
                // or a comparison. For the others, its answer is in DWLP_MSGRESULT.
                case WM_CTLCOLORMSGBOX:
                case WM_CTLCOLOREDIT:
                case WM_CTLCOLORLISTBOX:
                case WM_CTLCOLORBTN:
                case WM_CTLCOLORDLG:
                case WM_CTLCOLORSCROLLBAR:
                case WM_CTLCOLORSTATIC:
                case WM_COMPAREITEM:
                case WM_INITDIALOG:
                    return r;
                default:
                    return GetDlgLong(h, DWLP_MSGRESULT);
            }
        }
    }
    DialogState& st = Ctl<DialogState>(h);
    switch (msg) {
        case WM_INITDIALOG:
            return TRUE;
        // Closing acts as a Cancel click, but not when a Cancel button exists and is disabled.
        case WM_CLOSE: {
            HWND cancel = GetDlgItem(h, IDCANCEL);
            if (cancel == nullptr || IsWindowEnabled(cancel))
                PostMessageA(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(cancel));
            return 0;
        }
        case WM_NCDESTROY:
            if (st.own_font && st.font != nullptr) DeleteObject(st.font);
            st.font = nullptr;
            return DefWindowProcA(h, msg, wparam, lparam);
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(st.font);
        // A font passed in replaces any font the dialog created, which is deleted. The new font
        // stays the caller's to delete.
        case WM_SETFONT:
            if (st.own_font && st.font != nullptr) DeleteObject(st.font);
            st.font = reinterpret_cast<HFONT>(wparam);
            st.own_font = false;
            return 0;
        // Answers the stored id, or else the first child reporting DLGC_DEFPUSHBUTTON, with
        // DC_HASDEFID in the high word. 0 means there is no default.
        case DM_GETDEFID: {
            if (st.def_id != 0) return MAKELONG(static_cast<WORD>(st.def_id), DC_HASDEFID);
            for (HWND k = GetWindow(h, GW_CHILD); k != nullptr; k = GetWindow(k, GW_HWNDNEXT))
                if (SendMessageA(k, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
                    return MAKELONG(static_cast<WORD>(GetDlgCtrlID(k)), DC_HASDEFID);
            return 0;
        }
        // Restyles every push button so that only the one with the new id looks default.
        case DM_SETDEFID:
            st.def_id = static_cast<int>(wparam);
            for (HWND k = GetWindow(h, GW_CHILD); k != nullptr; k = GetWindow(k, GW_HWNDNEXT))
                if (IsPushButton(k)) SetPushButtonType(k, GetDlgCtrlID(k) == st.def_id);
            return TRUE;
        case WM_NEXTDLGCTL:
            // A nonzero lparam means wparam is the control. Otherwise a nonzero wparam moves to
            // the previous tab item.
            if (lparam)
                FocusControl(h, reinterpret_cast<HWND>(wparam));
            else
                FocusControl(h, GetNextDlgTabItem(h, GetFocus(), wparam != 0));
            return 0;
        // Deactivation remembers the focused child. Activation restores it, or the first tab item,
        // or the dialog itself if neither is usable.
        case WM_ACTIVATE:
            if (LOWORD(wparam) == WA_INACTIVE) {
                HWND f = GetFocus();
                if (f != nullptr && IsChild(h, f)) st.saved_focus = f;
            } else {
                HWND f = st.saved_focus;
                if (f == nullptr || !IsWindow(f) || !IsChild(h, f)) f = GetNextDlgTabItem(h, nullptr, FALSE);
                if (f != nullptr)
                    FocusControl(h, f);
                else
                    SetFocus(h);
            }
            return 0;
        case WM_SETFOCUS: {
            HWND f = st.saved_focus;
            if (f == nullptr || !IsWindow(f) || !IsChild(h, f)) f = GetNextDlgTabItem(h, nullptr, FALSE);
            if (f != nullptr) FocusControl(h, f);
            return 0;
        }
        default:
            return DefWindowProcA(h, msg, wparam, lparam);
    }
}

// Tab stops are usable children with WS_TABSTOP. With none, ctl is returned. A ctl that is null or
// outside the dialog gives the first stop, or the last one when moving back.
HWND GetNextDlgTabItem(HWND dialog, HWND ctl, BOOL previous) {
    Window* d = W(dialog);
    if (d == nullptr) return nullptr;
    std::vector<HWND> tabs;
    for (Window* c : d->children)
        if ((c->style & WS_TABSTOP) && Usable(c->handle)) tabs.push_back(c->handle);
    // A radio group is entered at its checked button.
    auto entry = [&](HWND c) {
        // An unchecked radio button is entered at the checked button of its group, if there is
        // one.
        if ((SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) &&
            SendMessageA(c, BM_GETCHECK, 0, 0) == BST_UNCHECKED) {
            for (HWND g = GetNextDlgGroupItem(dialog, c, FALSE); g != nullptr && g != c;
                 g = GetNextDlgGroupItem(dialog, g, FALSE))
                if (SendMessageA(g, BM_GETCHECK, 0, 0) == BST_CHECKED) return g;
        }
        return c;
    };
    if (tabs.empty()) return ctl;
    if (ctl == nullptr || !IsChild(dialog, ctl)) return entry(previous ? tabs.back() : tabs.front());
    // Position of ctl in Z-order among all children.
    std::vector<Window*>& all = d->children;
    Window* cw = W(ctl);
    // A grandchild such as an edit inside a combo box is replaced by the dialog's direct child
    // that holds it.
    while (cw != nullptr && cw->IsChild() && cw->parent != d)
        cw = cw->parent;
    auto at = std::find(all.begin(), all.end(), cw);
    if (at == all.end()) return entry(tabs.front());
    size_t n = all.size(), i = static_cast<size_t>(at - all.begin());
    for (size_t k = 1; k <= n; ++k) {
        // Walks around the children circularly. Example: 5 children, ctl at 1, moving back, visits
        // 0, 4, 3 and so on. The last step reaches ctl itself, so a lone tab stop returns ctl.
        size_t j = previous ? (i + n - k) % n : (i + k) % n;
        Window* c = all[j];
        if ((c->style & WS_TABSTOP) && Usable(c->handle)) {
            // Moving back out of a radio group lands on its first button (or the checked one).
            return entry(c->handle);
        }
    }
    return ctl;
}

// Returns null unless ctl is a direct child of the dialog. A group starts at the nearest WS_GROUP
// child at or before ctl, or at the first child, and ends before the next WS_GROUP child.
HWND GetNextDlgGroupItem(HWND dialog, HWND ctl, BOOL previous) {
    Window* d = W(dialog);
    Window* c = W(ctl);
    if (d == nullptr || c == nullptr || c->parent != d) return nullptr;
    std::vector<Window*>& all = d->children;
    size_t i = static_cast<size_t>(std::find(all.begin(), all.end(), c) - all.begin());
    size_t start = i;
    while (start > 0 && !(all[start]->style & WS_GROUP))
        --start;
    size_t end = i + 1;
    while (end < all.size() && !(all[end]->style & WS_GROUP))
        ++end;
    size_t n = end - start;
    for (size_t k = 1; k < n; ++k) {
        // Cycles within the group. Example: group 3..5 (n = 3), ctl at 4 moving forward gives 5,
        // then 3. If no other member is usable, ctl comes back.
        size_t j = start + (previous ? (i - start + n - k) % n : (i - start + k) % n);
        if (Usable(all[j]->handle)) return all[j]->handle;
    }
    return ctl;
}

BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
    // Messages for other windows return FALSE. Those for the dialog or its descendants are always
    // consumed, and those that are not keys or characters are simply dispatched.
    if (msg == nullptr || W(dialog) == nullptr) return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    HWND target = msg->hwnd;
    auto dispatch = [&] {
        TranslateMessage(msg);
        DispatchMessageA(msg);
        return TRUE;
    };
    if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR && msg->message != WM_SYSCHAR)
        return dispatch();
    // The target sees the message itself, so it can claim single keys through DLGC_WANTMESSAGE.
    LRESULT code = SendMessageA(target, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (code & DLGC_WANTMESSAGE) return dispatch();
    if (msg->message == WM_KEYDOWN) {
        switch (msg->wParam) {
            case VK_TAB:
                if (code & DLGC_WANTTAB) return dispatch();
                // Shift held down moves backwards.
                FocusControl(dialog,
                             GetNextDlgTabItem(dialog, GetFocus(), (GetKeyState(VK_SHIFT) & 0x8000) != 0));
                return TRUE;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN: {
                if (code & DLGC_WANTARROWS) return dispatch();
                bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                HWND next = GetNextDlgGroupItem(dialog, GetFocus(), back);
                if (next != nullptr && next != GetFocus()) {
                    FocusControl(dialog, next);
                    // Moving onto an auto radio button clicks it, so arrows change the checked
                    // button.
                    if ((SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) &&
                        (StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                        SendMessageA(next, BM_CLICK, 0, 0);
                }
                return TRUE;
            }
            case VK_RETURN: {
                HWND f = GetFocus();
                int id = IDOK;
                // Return presses the focused push button. Otherwise it presses the default button,
                // or IDOK when there is none. A disabled target only beeps.
                if (f != nullptr && IsPushButton(f) && IsChild(dialog, f)) {
                    id = GetDlgCtrlID(f);
                } else {
                    LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
                    if (HIWORD(static_cast<DWORD_PTR>(def)) == DC_HASDEFID)
                        id = LOWORD(static_cast<DWORD_PTR>(def));
                }
                HWND button = GetDlgItem(dialog, id);
                if (button != nullptr && !IsWindowEnabled(button)) {
                    MessageBeep(0);
                    return TRUE;
                }
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                             reinterpret_cast<LPARAM>(button));
                return TRUE;
            }
            case VK_ESCAPE: {
                HWND cancel = GetDlgItem(dialog, IDCANCEL);
                // Esc sends IDCANCEL unless a disabled Cancel button exists.
                if (cancel != nullptr && !IsWindowEnabled(cancel)) return TRUE;
                SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(cancel));
                return TRUE;
            }
            default:
                return dispatch();
        }
    }
    // Characters: the control takes them when it wants them; otherwise they pick a control by mnemonic.
    char c = static_cast<char>(msg->wParam);
    // These characters follow keys already handled at WM_KEYDOWN.
    if (msg->message == WM_CHAR && (c == '\t' || c == '\r' || c == 27)) return TRUE;
    if (msg->message == WM_CHAR && (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS))) return dispatch();
    HWND hit = FindMnemonic(dialog, c);
    if (hit == nullptr) {
        if (msg->message == WM_SYSCHAR) return dispatch();
        return dispatch();
    }
    LRESULT hit_code = SendMessageA(hit, WM_GETDLGCODE, 0, 0);
    // Push buttons are clicked without moving focus. Other buttons are focused and then clicked,
    // and other controls are only focused.
    if (hit_code & DLGC_BUTTON) {
        if (hit_code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            SendMessageA(hit, BM_CLICK, 0, 0);
        } else {
            FocusControl(dialog, hit);
            SendMessageA(hit, BM_CLICK, 0, 0);
        }
    } else {
        FocusControl(dialog, hit);
    }
    return TRUE;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    DialogState* st = DlgState(dialog);
    if (st == nullptr || rect == nullptr) return FALSE;
    // Same scaling as at creation: with base_y 16, 14 units become 28 pixels.
    rect->left = MulDiv(rect->left, st->base_x, 4);
    rect->right = MulDiv(rect->right, st->base_x, 4);
    rect->top = MulDiv(rect->top, st->base_y, 8);
    rect->bottom = MulDiv(rect->bottom, st->base_y, 8);
    return TRUE;
}

LONG GetDialogBaseUnits() {
    LONG bx = 6, by = 13;
    // Measured with the stock system font; x is in the low word, y in the high word.
    GetBaseUnits(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), &bx, &by);
    return MAKELONG(static_cast<WORD>(bx), static_cast<WORD>(by));
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wparam, LPARAM lparam) {
    HWND c = GetDlgItem(dialog, id);
    return c != nullptr ? SendMessageA(c, msg, wparam, lparam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND c = GetDlgItem(dialog, id);
    return c != nullptr ? SetWindowTextA(c, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buf, int size) {
    // Cleared first, so a missing control leaves an empty string.
    if (buf != nullptr && size > 0) buf[0] = 0;
    HWND c = GetDlgItem(dialog, id);
    return c != nullptr ? static_cast<UINT>(GetWindowTextA(c, buf, size)) : 0;
}

// Signed output reinterprets the bits: 0xFFFFFFFF is written as "-1".
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed) {
    char buf[16];
    if (is_signed)
        snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
    else
        snprintf(buf, sizeof buf, "%u", value);
    return SetDlgItemTextA(dialog, id, buf);
}

// Accepts spaces around the number, and a sign only when is_signed is set. Anything else, or a
// value out of range, returns 0 with ok left FALSE. Example: signed "-5" returns 0xFFFFFFFB,
// signed range is -2147483648 to 2147483647, and unsigned "+5" is rejected.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL is_signed) {
    if (ok != nullptr) *ok = FALSE;
    char buf[64];
    if (GetDlgItemTextA(dialog, id, buf, sizeof buf) == 0) return 0;
    const char* p = buf;
    while (*p == ' ')
        ++p;
    bool neg = false;
    if (is_signed && (*p == '-' || *p == '+')) neg = *p++ == '-';
    if (*p < '0' || *p > '9') return 0;
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + static_cast<uint64_t>(*p++ - '0');
        if (v > 0xFFFFFFFFull) return 0;
    }
    while (*p == ' ')
        ++p;
    if (*p != 0) return 0;
    if (is_signed && v > (neg ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
    if (ok != nullptr) *ok = TRUE;
    return neg ? static_cast<UINT>(-static_cast<int64_t>(v)) : static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND c = GetDlgItem(dialog, id);
    if (c == nullptr) return FALSE;
    SendMessageA(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

// Checks only the id equal to check and unchecks every other id in the range. Missing ids are
// skipped, and the result is always TRUE.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    for (int id = first; id <= last; ++id)
        CheckDlgButton(dialog, id, id == check ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    struct B {
        int id;
        const char* label;
    };
    std::vector<B> buttons;
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
            break;
        case MB_ABORTRETRYIGNORE:
            buttons = {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
            break;
        case MB_YESNOCANCEL:
            buttons = {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
            break;
        case MB_YESNO:
            buttons = {{IDYES, "&Yes"}, {IDNO, "&No"}};
            break;
        case MB_RETRYCANCEL:
            buttons = {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
            break;
        default:
            buttons = {{IDOK, "OK"}};
            break;
    }
    // The default index comes from MB_DEFMASK and is clamped to the last button: MB_DEFBUTTON3
    // with MB_YESNO gives index 1, No.
    size_t def = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
    BoxInfo info{type, false};
    for (const B& b : buttons)
        info.has_cancel |= b.id == IDCANCEL;

    // Measured in pixels with the message font, then written as a template in dialog units of that font. As
    // Windows makes a message box: the text wraps at five eighths of the screen's width, a word longer than
    // that (a long path) broken between two of its characters, and the box is wide enough for its text, its
    // buttons and its caption, which the desktop shows whole beside the caption's icon and buttons.
    HFONT font = DefaultGuiFont();
    LONG bx, by;
    GetBaseUnits(font, &bx, &by);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    // The wrap width is never under 200 pixels. DT_CALCRECT then sets tr's right and bottom to the
    // text's size.
    RECT tr{0, 0, std::max(200, GetSystemMetrics(SM_CXSCREEN) * 5 / 8), 0};
    std::string body = text != nullptr ? text : "";
    DrawTextA(dc, body.c_str(), -1, &tr, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    const std::string title = caption != nullptr ? caption : "Error";
    HFONT captionFont = CreateCaptionFont(false);
    SelectObject(dc, captionFont);
    SIZE titleSize{0, 0};
    GetTextExtentPoint32A(dc, title.c_str(), static_cast<int>(title.size()), &titleSize);
    SelectObject(dc, old);
    DeleteObject(captionFont);
    DeleteDC(dc);
    // A desktop draws the caption in a face of its own, which may be wider: a quarter more, and room for an
    // icon and three buttons of the caption's height.
    const int captionWidth = titleSize.cx * 5 / 4 + 4 * GetSystemMetrics(SM_CYCAPTION);
    bool icon = (type & MB_ICONMASK) != 0;
    // Pixels to dialog units, rounded up, the inverse of creation's scaling: bx 7 makes 100 pixels
    // into 58 units.
    auto dx = [&](int px) { return (px * 4 + bx - 1) / bx; };
    auto dy = [&](int px) { return (px * 8 + by - 1) / by; };
    // Margins are in dialog units. The icon takes 32 pixels plus a gap of 10.
    int margin = 7, icon_w = icon ? 32 + 10 : 0;
    int text_w = dx(tr.right) + 2, text_h = dy(tr.bottom) + 1;
    int bw = 50, bh = 14, gap = 4;
    int buttons_w = static_cast<int>(buttons.size()) * bw + static_cast<int>(buttons.size() - 1) * gap;
    int cx = std::max(std::max(dx(icon_w) + text_w, buttons_w) + 2 * margin, dx(captionWidth));
    int top_h = std::max(text_h, icon ? dy(32) : 0);
    // Height is the margins, the taller of text and icon, a gap of 8 units, and the button row.
    int cy = margin + top_h + 8 + bh + margin;
    DialogTemplate t;
    t.caption = title;
    t.cx = cx;
    t.cy = cy;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    t.ex_style = (type & MB_TOPMOST) ? WS_EX_TOPMOST : 0;
    t.font_points = 8;
    t.font_face = "MS Shell Dlg";
    // The owner-drawn icon static is painted by BoxProc's WM_DRAWITEM.
    if (icon)
        t.items.push_back(DialogItem{"STATIC", 20, "", margin, margin, dx(32), dy(32),
                                     WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0});
    // The text is centred vertically beside an icon taller than it.
    t.items.push_back(DialogItem{"STATIC", 0xFFFF, body, margin + dx(icon_w), margin + (top_h - text_h) / 2,
                                 text_w, text_h, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0});
    // Buttons are centred in a row. The first starts the group, so arrows move among them.
    int x = (cx - buttons_w) / 2;
    for (size_t i = 0; i < buttons.size(); ++i) {
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) |
                      (i == 0 ? WS_GROUP : 0);
        t.items.push_back(
            DialogItem{"BUTTON", buttons[i].id, buttons[i].label, x, cy - margin - bh, bw, bh, style, 0});
        x += bw + gap;
    }
    // No owner and task-modal: every enabled top-level window of the thread waits.
    HWND real_owner = owner != nullptr && W(owner) != nullptr ? TopLevel(W(owner))->handle : nullptr;
    std::vector<HWND> disabled;
    // Only visible, enabled top-level windows of this thread's queue are disabled. The ones still
    // existing afterwards are enabled again.
    if (real_owner == nullptr && (type & MB_TASKMODAL)) {
        for (Window* tw : S().toplevels)
            if (tw->queue.get() == &CurrentQueue() && tw->Visible() && !(tw->style & WS_DISABLED))
                disabled.push_back(tw->handle);
        for (HWND hh : disabled)
            EnableWindow(hh, FALSE);
    }
    UINT icon_kind = type & MB_ICONMASK;
    MessageBeep(icon_kind);
    // info stays on this stack for the whole modal run, which BoxProc relies on.
    HWND dlg = CreateDialogFromTemplate(t, real_owner, BoxProc, reinterpret_cast<LPARAM>(&info));
    // IDCANCEL is returned if the box cannot be created.
    int result = IDCANCEL;
    if (dlg != nullptr) {
        // This matches BoxProc, which ignores IDCANCEL in these boxes.
        if (!info.has_cancel && (type & MB_TYPEMASK) != MB_OK)
            EnableMenuItem(GetSystemMenu(dlg, FALSE), SC_CLOSE, MF_GRAYED);
        SetPropA(dlg, "qsm.messagebox", reinterpret_cast<HANDLE>(1));
        // The default button gets focus when RunModal shows the box, and is also the one Return
        // presses.
        Ctl<DialogState>(dlg).saved_focus = GetDlgItem(dlg, buttons[def].id);
        Ctl<DialogState>(dlg).def_id = buttons[def].id;
        result = static_cast<int>(RunModal(dlg, real_owner));
    }
    for (HWND hh : disabled)
        if (IsWindow(hh)) EnableWindow(hh, TRUE);
    return result;
}

// The language argument is ignored.
int MessageBoxExA(HWND owner, LPCSTR text, LPCSTR caption, UINT type, WORD) {
    return MessageBoxA(owner, text, caption, type);
}
