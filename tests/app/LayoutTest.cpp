// The windows as laid out at the display's DPI (the prefix's LogPixels; ctest runs this at 96
// and at 144): every control at its design place scaled, in the design font at that DPI, no
// caption cut and no control over another; stored sizes stay in design pixels; WM_DPICHANGED
// moves and rescales. The windows are measured hidden, so that the test takes the keyboard focus
// from nobody and runs beside the others.
#include "AppFixture.h"

#include "platform/ui/Dpi.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The DPI that the prefix was made with, from ctest.
int ExpectedDpi() {
    const char* value = std::getenv("ORBU_EXPECT_DPI");
    return value ? std::atoi(value) : 0;
}

RECT RectInParent(TWinControl* control) {
    RECT rc;
    GetWindowRect(control->Handle(), &rc);
    MapWindowPoints(nullptr, GetParent(control->Handle()), reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

RECT Scaled(const TDesignRect& d, int dpi) {
    int left = ScaleForDpi(d.Left, dpi), top = ScaleForDpi(d.Top, dpi);
    return {left, top, left + ScaleForDpi(d.Width, dpi), top + ScaleForDpi(d.Height, dpi)};
}

// The caption's extent in the control's own font, without the "&" of a mnemonic.
SIZE CaptionExtent(TWinControl* control, const std::string& text) {
    HWND wnd = control->Handle();
    HDC dc = GetDC(wnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(wnd, WM_GETFONT, 0, 0)));
    RECT rc{0, 0, 0, 0};
    DrawTextA(dc, text.c_str(), -1, &rc, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(wnd, dc);
    return {rc.right - rc.left, rc.bottom - rc.top};
}

int FontHeight(TWinControl* control) {
    LOGFONTA lf{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(control->Handle(), WM_GETFONT, 0, 0)), sizeof(lf), &lf);
    return lf.lfHeight;
}

std::string Describe(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

enum class Kind { Button, Radio, Label, Edit, Combo };

// A control of a form's design; its place comes from the design itself.
struct Expected {
    std::string name;
    TWinControl* control;
    Kind kind;
};

// Every control under parent that stands where the design places it (not aligned).
void CollectPlaced(TWinControl* parent, std::vector<TWinControl*>& out) {
    for (TWinControl* child : parent->Children()) {
        if (child->Placed() && child->Align == TAlign::None) out.push_back(child);
        CollectPlaced(child, out);
    }
}

class LayoutTest : public AppTest {
protected:
    std::vector<Expected> MainWindow() {
        TfrmORBU* f = frmORBU;
        return Covering(f, {
            {"cmdAddHost", f->cmdAddHost, Kind::Button},
            {"cmdDeleteHost", f->cmdDeleteHost, Kind::Button},
            {"cmdUpdateHost", f->cmdUpdateHost, Kind::Button},
            {"lblIPDetectionMethod", f->lblIPDetectionMethod, Kind::Label},
            {"rbnModem", f->rbnModem, Kind::Radio},
            {"rbnCableDSL", f->rbnCableDSL, Kind::Radio},
            {"rbnLAN", f->rbnLAN, Kind::Radio},
            {"lblCurrentLocalIP", f->lblCurrentLocalIP, Kind::Label},
            {"txtLocalIP", f->txtLocalIP, Kind::Edit},
        });
    }
    std::vector<Expected> Dialog() {
        TfrmAddHost* d = frmAddHost;
        return Covering(d, {
            {"Label4", d->Label4, Kind::Label},
            {"txtAccount", d->txtAccount, Kind::Edit},
            {"Label3", d->Label3, Kind::Label},
            {"txtPassword", d->txtPassword, Kind::Edit},
            {"Label1", d->Label1, Kind::Label},
            {"txtHostname", d->txtHostname, Kind::Edit},
            {"Label2", d->Label2, Kind::Label},
            {"cboDomain", d->cboDomain, Kind::Combo},
            {"cmdSave", d->cmdSave, Kind::Button},
            {"cmdCancel", d->cmdCancel, Kind::Button},
        });
    }
    // The list, checked to name every control that the form's design places, and nothing else.
    static std::vector<Expected> Covering(TWinControl* form, std::vector<Expected> listed) {
        std::vector<TWinControl*> placed;
        CollectPlaced(form, placed);
        EXPECT_EQ(placed.size(), listed.size()) << "a control of the design is not in the list";
        for (const Expected& e : listed)
            EXPECT_NE(std::find(placed.begin(), placed.end(), e.control), placed.end()) << e.name << " is not placed";
        return listed;
    }

    // Each control at its scaled design place (a label as wide as its caption, which at 96 DPI
    // is its design width), in the design font of the DPI, its caption not cut, inside its parent.
    // displayDpi: the prefix is set up for this DPI, its fonts included (not a DPI that a test
    // message announced).
    void ExpectLaidOut(const std::vector<Expected>& controls, int dpi, bool displayDpi = true) {
        for (const Expected& e : controls) {
            SCOPED_TRACE(e.name + " at " + std::to_string(dpi) + " DPI");
            const TDesignRect& design = e.control->DesignRect();
            RECT want = Scaled(design, dpi);
            RECT got = RectInParent(e.control);
            EXPECT_EQ(FontHeight(e.control), -MulDiv(8, dpi, 72));
            const std::string text = e.kind == Kind::Edit ? std::string("255.255.255.255") : e.control->Text();
            SIZE extent = CaptionExtent(e.control, text);
            EXPECT_EQ(got.left, want.left);
            EXPECT_EQ(got.top, want.top);
            switch (e.kind) {
            case Kind::Label:
                EXPECT_EQ(got.right - got.left, extent.cx);
                if (displayDpi && dpi == kDesignDpi) {
                    EXPECT_EQ(got.right - got.left, design.Width) << "the font is not MS Sans Serif's";
                }
                EXPECT_EQ(got.bottom, want.bottom);
                EXPECT_LE(extent.cy, got.bottom - got.top);
                break;
            case Kind::Button:
                EXPECT_EQ(Describe(got), Describe(want));
                // The caption within the button's frame and focus rectangle.
                EXPECT_LE(extent.cx + 2 * ScaleForDpi(4, dpi), got.right - got.left) << text;
                EXPECT_LE(extent.cy + 2 * ScaleForDpi(3, dpi), got.bottom - got.top) << text;
                break;
            case Kind::Radio:
                EXPECT_EQ(Describe(got), Describe(want));
                // The round box, a gap, then the caption.
                EXPECT_LE(ScaleForDpi(13, dpi) + ScaleForDpi(4, dpi) + extent.cx, got.right - got.left) << text;
                EXPECT_LE(extent.cy, got.bottom - got.top) << text;
                break;
            case Kind::Edit: {
                EXPECT_EQ(Describe(got), Describe(want));
                // The widest address fits in the text area.
                RECT client;
                GetClientRect(e.control->Handle(), &client);
                DWORD margins = static_cast<DWORD>(SendMessageA(e.control->Handle(), EM_GETMARGINS, 0, 0));
                if (displayDpi) {
                    EXPECT_LE(extent.cx + LOWORD(margins) + HIWORD(margins), client.right) << text;
                }
                EXPECT_LE(extent.cy, client.bottom);
                break;
            }
            case Kind::Combo:
                // Closed, the window is the selection field; its height follows the font.
                EXPECT_EQ(got.right - got.left, want.right - want.left);
                EXPECT_GE(got.bottom - got.top, extent.cy);
                EXPECT_LE(got.bottom, ScaleForDpi(frmAddHost->cmdSave->DesignRect().Top, dpi));  // above the buttons
                break;
            }
            RECT parent;
            GetClientRect(GetParent(e.control->Handle()), &parent);
            EXPECT_LE(got.right, parent.right) << "cut by its parent";
            EXPECT_LE(got.bottom, parent.bottom) << "cut by its parent";
        }
        // No control over another. The design itself lets the Add Host and Update buttons share
        // one column of pixels; scaled, that stays within one design pixel.
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j) {
                RECT a = RectInParent(controls[i].control), b = RectInParent(controls[j].control), both;
                if (!IntersectRect(&both, &a, &b)) continue;
                const bool designShared = controls[i].name == "cmdAddHost" && controls[j].name == "cmdUpdateHost";
                EXPECT_TRUE(designShared && both.right - both.left <= ScaleForDpi(1, dpi) + 1)
                    << controls[i].name << " " << Describe(a) << " overlaps " << controls[j].name << " " << Describe(b);
            }
    }
};

}  // namespace

TEST_F(LayoutTest, TheProcessRunsAtThePrefixDpi) {
    ASSERT_NE(ExpectedDpi(), 0) << "ORBU_EXPECT_DPI names the DPI of the prefix (ctest sets it)";
    Start();
    EXPECT_EQ(SystemDpi(), ExpectedDpi());
    EXPECT_EQ(frmORBU->FormDpi(), ExpectedDpi());
    EXPECT_EQ(frmAddHost->FormDpi(), ExpectedDpi());
}

TEST_F(LayoutTest, MainWindowAndDialog) {
    const int dpi = ExpectedDpi();
    ASSERT_NE(dpi, 0);
    Start();
    EXPECT_EQ(frmORBU->Width(), ScaleForDpi(462, dpi));
    EXPECT_EQ(frmORBU->Height(), ScaleForDpi(220, dpi));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frmORBU->lvHosts->ColumnWidth(i), ScaleForDpi(std::vector{150, 100, 200}[i], dpi));
    RECT client, panel, list;
    GetClientRect(frmORBU->Handle(), &client);
    panel = RectInParent(frmORBU->pnlOptions);
    list = RectInParent(frmORBU->lvHosts);
    EXPECT_EQ(panel.bottom - panel.top, ScaleForDpi(56, dpi));
    EXPECT_EQ(panel.bottom, client.bottom);
    EXPECT_EQ(panel.right, client.right);
    EXPECT_EQ(list.bottom, panel.top);
    ExpectLaidOut(MainWindow(), dpi);

    RECT dialogClient;
    GetClientRect(frmAddHost->Handle(), &dialogClient);
    EXPECT_EQ(dialogClient.right, ScaleForDpi(262, dpi));
    EXPECT_EQ(dialogClient.bottom, ScaleForDpi(137, dpi));
    ExpectLaidOut(Dialog(), dpi);
}

TEST_F(LayoutTest, StoredSizesAreDesignPixels) {
    const int dpi = ExpectedDpi();
    ASSERT_NE(dpi, 0);
    WriteIni("config", "frmwidth", "500");
    WriteIni("config", "frmheight", "301");
    WriteIni("config", "c0width", "181");
    Start();
    EXPECT_EQ(frmORBU->Width(), ScaleForDpi(500, dpi));
    EXPECT_EQ(frmORBU->Height(), ScaleForDpi(301, dpi));
    EXPECT_EQ(frmORBU->lvHosts->ColumnWidth(0), ScaleForDpi(181, dpi));
    Stop();
    EXPECT_EQ(ReadIni("config", "frmwidth"), "500");
    EXPECT_EQ(ReadIni("config", "frmheight"), "301");
    EXPECT_EQ(ReadIni("config", "c0width"), "181");
}

TEST_F(LayoutTest, DpiChangeMovesAndRescalesToTheSuggestedRectangle) {
    const int dpi = ExpectedDpi();
    ASSERT_NE(dpi, 0);
    Start();
    const int other = dpi == 144 ? 96 : 144;
    const RECT suggested{40, 30, 40 + ScaleForDpi(470, other), 30 + ScaleForDpi(230, other)};
    const int column0 = frmORBU->lvHosts->ColumnWidth(0);
    SendMessageA(frmORBU->Handle(), WM_DPICHANGED, MAKEWPARAM(other, other), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(frmORBU->FormDpi(), other);
    RECT rc;
    GetWindowRect(frmORBU->Handle(), &rc);
    EXPECT_EQ(Describe(rc), Describe(suggested));
    EXPECT_EQ(frmORBU->lvHosts->ColumnWidth(0), MulDiv(column0, other, dpi));
    RECT panel = RectInParent(frmORBU->pnlOptions);
    EXPECT_EQ(panel.bottom - panel.top, ScaleForDpi(56, other));
    ExpectLaidOut(MainWindow(), other, false);

    // The dialog keeps its client area exact at its new DPI.
    const RECT dialogAt{60, 50, 60 + ScaleForDpi(270, other), 50 + ScaleForDpi(160, other)};
    SendMessageA(frmAddHost->Handle(), WM_DPICHANGED, MAKEWPARAM(other, other), reinterpret_cast<LPARAM>(&dialogAt));
    RECT dialogClient;
    GetClientRect(frmAddHost->Handle(), &dialogClient);
    EXPECT_EQ(dialogClient.right, ScaleForDpi(262, other));
    EXPECT_EQ(dialogClient.bottom, ScaleForDpi(137, other));
    ExpectLaidOut(Dialog(), other, false);

    // Back again: the design places of the first DPI, and the file still holds design pixels.
    const RECT back{40, 30, 40 + ScaleForDpi(470, dpi), 30 + ScaleForDpi(230, dpi)};
    SendMessageA(frmORBU->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&back));
    ExpectLaidOut(MainWindow(), dpi);
    Stop();
    EXPECT_EQ(ReadIni("config", "frmwidth"), "470");
    EXPECT_EQ(ReadIni("config", "frmheight"), "230");
}
