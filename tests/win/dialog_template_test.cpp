// The dialog templates as compiled into the program: every control with its
// class, style, extended style, position, size and text, in template (and
// tab) order; and the texts as the running dialog gives them out through
// the ANSI functions, in code page 932.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "resource.h"
#include "ui/main_dialog.h"
#include "win/main_dialog_fixture.h"
#include "win/win_text.h"

namespace {

// Serves both for what loadTemplate reads and for what MAIN_CONTROLS expects, whose initializers
// depend on this member order. Position and size are in dialog units.
struct Control {
    int id;
    std::string className;  // the predefined classes by name
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    std::string text;  // UTF-8
};

// The zeros are what loadTemplate returns for a missing resource, and what the font fields keep
// when the template has no font.
struct Template {
    DWORD style = 0, exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string menu, windowClass, caption;
    WORD pointSize = 0, weight = 0;
    BYTE italic = 0, charset = 0;
    std::string typeface;
    std::vector<Control> controls;
};

// Reads an extended dialog template (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX
// records) from the program's resources.
class TemplateReader {
public:
    // The reader knows no field names and no end: each read moves at past its value, so the calls
    // must follow the layout of the record exactly.
    explicit TemplateReader(const BYTE* start) : at(start) {}
    WORD word() { return read<WORD>(); }
    DWORD dword() { return read<DWORD>(); }
    short shortValue() { return read<short>(); }
    BYTE byte() { return read<BYTE>(); }
    // A string or an ordinal (0xFFFF then the number).
    std::string nameOrOrdinal() {
        // The words 0xFFFF, 0x0080 give "#128". An absent name is a single 0 word, which text()
        // returns as an empty string.
        if (peekWord() == 0xFFFF) {
            word();
            return "#" + std::to_string(word());
        }
        return text();
    }
    std::string text() {
        const wchar_t* start = reinterpret_cast<const wchar_t*>(at);
        int length = 0;
        while (start[length]) ++length;
        // The closing zero is passed over too: "[" has length 1 and takes 4 bytes.
        at += 2 * (length + 1);
        return utf8(start, length);
    }
    // Counts from the start of the template, not from address 0: at offset 30 it moves to 32, at
    // 32 it stays.
    void alignTo4(const BYTE* base) {
        while ((at - base) % 4) ++at;
    }
    void skip(size_t bytes) { at += bytes; }

private:
    template <typename T>
    T read() {
        T value;
        // Copying the bytes works at any address, where reading through a cast pointer would need
        // at to be aligned for T.
        memcpy(&value, at, sizeof value);
        at += sizeof value;
        return value;
    }
    WORD peekWord() const {
        WORD value;
        memcpy(&value, at, sizeof value);
        return value;
    }
    const BYTE* at;
};

// Class names are not case-sensitive; the resource compiler may store them
// in capitals.
std::string predefinedClass(const std::string& name) {
    // The predefined classes are stored as ordinals, here in the form nameOrOrdinal gives them.
    // Other names are only lowered, so "MSCTLS_TRACKBAR32" becomes equal to TRACKBAR.
    if (name == "#128") return "button";
    if (name == "#129") return "edit";
    if (name == "#130") return "static";
    std::string lower = name;
    // tolower is undefined for negative values, which a plain char above 127 may be.
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Walks the header, the optional font and then the control records, in the order they are stored.
// Without the resource it returns an empty Template, so the tests fail on its values and not on a
// null pointer.
Template loadTemplate(int id) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(id), RT_DIALOG);
    Template result;
    if (!resource) return result;
    const BYTE* base = static_cast<const BYTE*>(LockResource(LoadResource(module, resource)));
    TemplateReader in(base);
    EXPECT_EQ(in.word(), 1);       // dlgVer
    EXPECT_EQ(in.word(), 0xFFFF);  // signature: extended template
    in.dword();                    // helpID
    result.exStyle = in.dword();
    result.style = in.dword();
    const WORD count = in.word();
    result.x = in.shortValue();
    result.y = in.shortValue();
    result.cx = in.shortValue();
    result.cy = in.shortValue();
    result.menu = in.nameOrOrdinal();
    result.windowClass = in.nameOrOrdinal();
    result.caption = in.text();
    // These fields exist only with DS_SETFONT; read without it, they would swallow the start of
    // the first control.
    if (result.style & DS_SETFONT) {
        result.pointSize = in.word();
        result.weight = in.word();
        result.italic = in.byte();
        result.charset = in.byte();
        result.typeface = in.text();
    }
    for (WORD i = 0; i < count; ++i) {
        // Records start on 4-byte boundaries, but the text or creation data before them can end
        // between two.
        in.alignTo4(base);
        Control control;
        in.dword();  // helpID
        control.exStyle = in.dword();
        control.style = in.dword();
        control.x = in.shortValue();
        control.y = in.shortValue();
        control.cx = in.shortValue();
        control.cy = in.shortValue();
        // An extended template stores the id in 32 bits; 0xFFFFFFFF, for a control without its own
        // id, becomes -1, which is NONE.
        control.id = static_cast<int>(in.dword());
        control.className = predefinedClass(in.nameOrOrdinal());
        control.text = in.nameOrOrdinal();
        // The inner word() runs first and steps over the byte count, so skip starts at the data
        // itself; a count of 0 moves nothing.
        in.skip(in.word());  // creation data
        result.controls.push_back(control);
    }
    return result;
}

// Styles are compared whole, so these constants must hold every bit of the compiled style,
// WS_CHILD and WS_VISIBLE included.
const DWORD CHILD = WS_CHILD | WS_VISIBLE;
const DWORD PUSH = CHILD | WS_TABSTOP | BS_PUSHBUTTON;
const DWORD TEXT = CHILD | WS_GROUP | SS_LEFT;
const DWORD SLIDER = CHILD | WS_TABSTOP | TBS_HORZ | TBS_AUTOTICKS | TBS_BOTH;
const char TRACKBAR[] = "msctls_trackbar32";
const int NONE = -1;

// Compared with the template index by index, so the order is part of the test. It is not the order
// on screen: IDC_PATH comes last although it lies in the top row, at y 7.
const std::vector<Control> MAIN_CONTROLS = {
    {IDC_BROWSE, "button", PUSH, 0, 173, 7, 28, 14, u8"参照..."},
    {NONE, "button", CHILD | BS_GROUPBOX, 0, 5, 29, 196, 107, ""},
    {IDC_HSV_ENABLE, "button", CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, WS_EX_TRANSPARENT, 11, 28, 43, 10, u8"HSV調整"},
    {NONE, "static", TEXT, 0, 12, 48, 24, 8, u8"色相(H)"},
    {IDC_HUE, TRACKBAR, SLIDER, 0, 42, 41, 121, 11, "Slider1"},
    {NONE, "static", TEXT, 0, 45, 55, 10, 8, u8"+0ﾟ"},
    {NONE, "static", TEXT, 0, 145, 55, 16, 8, u8"+359ﾟ"},
    {NONE, "static", TEXT, 0, 166, 48, 8, 8, "["},
    {IDC_HUE_VALUE, "static", TEXT, WS_EX_RIGHT, 171, 48, 14, 8, ""},
    {NONE, "static", TEXT, 0, 190, 48, 8, 8, "]"},
    {NONE, "static", TEXT, 0, 12, 78, 23, 8, u8"色彩(S)"},
    {IDC_SAT, TRACKBAR, SLIDER, 0, 42, 72, 121, 11, "Slider1"},
    {NONE, "static", TEXT, 0, 45, 86, 18, 8, "-100%"},
    {NONE, "static", TEXT, 0, 100, 86, 8, 8, "0%"},
    {NONE, "static", TEXT, 0, 143, 86, 18, 8, "+100%"},
    {NONE, "static", TEXT, 0, 166, 78, 8, 8, "["},
    {IDC_SAT_VALUE, "static", TEXT, WS_EX_RIGHT, 171, 78, 14, 8, ""},
    {NONE, "static", TEXT, 0, 190, 78, 8, 8, "]"},
    {NONE, "static", TEXT, 0, 12, 111, 24, 8, u8"明度(V)"},
    {IDC_VAL, TRACKBAR, SLIDER, 0, 42, 105, 121, 11, "Slider1"},
    {NONE, "static", TEXT, 0, 45, 119, 18, 8, "-100%"},
    {NONE, "static", TEXT, 0, 100, 119, 8, 8, "0%"},
    {NONE, "static", TEXT, 0, 143, 119, 18, 8, "+100%"},
    {NONE, "static", TEXT, 0, 166, 111, 8, 8, "["},
    {IDC_VAL_VALUE, "static", TEXT, WS_EX_RIGHT, 171, 111, 14, 8, ""},
    {NONE, "static", TEXT, 0, 190, 111, 8, 8, "]"},
    {IDC_UPDATE, "button", PUSH, 0, 5, 143, 68, 22, u8"ﾌﾟﾚﾋﾞｭｰ更新"},
    {IDC_SAVE, "button", PUSH, 0, 78, 143, 68, 22, u8"ﾌﾟﾚﾋﾞｭｰ保存..."},
    {IDC_EXIT, "button", PUSH, 0, 152, 143, 49, 22, u8"終 了"},
    {NONE, "static", TEXT, 0, 5, 10, 31, 8, u8"画像ﾌｧｲﾙ"},
    {IDC_PATH, "edit", CHILD | WS_TABSTOP | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL | ES_READONLY,
     WS_EX_RIGHT | WS_EX_RTLREADING, 40, 7, 128, 14, ""},
};

// Popup, caption, system menu, minimize box, modal frame, set-font.
const DWORD DIALOG_STYLE = 0x80CA00C0;

// Used for both templates. DIALOG_STYLE includes DS_SETFONT, without which loadTemplate would
// leave these fields zero or empty.
void expectFont(const Template& t) {
    EXPECT_EQ(t.pointSize, 9);
    EXPECT_EQ(t.weight, 0);
    EXPECT_EQ(t.italic, 0);
    EXPECT_EQ(t.charset, 1);
    EXPECT_EQ(t.typeface, u8"ＭＳ Ｐゴシック");
}

}  // namespace

TEST(DialogTemplate, TheMainDialogHasItsFrameCaptionAndFont) {
    const Template main = loadTemplate(IDD_MAIN);
    EXPECT_EQ(main.style, DIALOG_STYLE);
    EXPECT_EQ(main.exStyle, 0u);
    EXPECT_EQ(main.x, 0);
    EXPECT_EQ(main.y, 0);
    EXPECT_EQ(main.cx, 207);
    EXPECT_EQ(main.cy, 173);
    // Empty here means that the template names no menu and no window class, so Windows uses its
    // standard dialog class.
    EXPECT_EQ(main.menu, "");
    EXPECT_EQ(main.windowClass, "");
    EXPECT_EQ(main.caption, "Tonvale  Ver 1.01");
    expectFont(main);
}

TEST(DialogTemplate, TheMainDialogHoldsEveryControlInOrder) {
    const Template main = loadTemplate(IDD_MAIN);
    // Must stop the test on a difference, since the loop indexes main.controls by the length of
    // MAIN_CONTROLS.
    ASSERT_EQ(main.controls.size(), MAIN_CONTROLS.size());
    for (size_t i = 0; i < MAIN_CONTROLS.size(); ++i) {
        const Control& want = MAIN_CONTROLS[i];
        const Control& got = main.controls[i];
        // Texts repeat, "Slider1" three times for instance, so the index is needed to tell which
        // control failed.
        SCOPED_TRACE("control " + std::to_string(i) + " " + want.text);
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.className, want.className);
        EXPECT_EQ(got.style, want.style);
        EXPECT_EQ(got.exStyle, want.exStyle);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        EXPECT_EQ(got.text, want.text);
    }
}

TEST(DialogTemplate, ThePreviewTemplateIsEmptyHiddenAndSmall) {
    const Template preview = loadTemplate(IDD_PREVIEW);
    EXPECT_EQ(preview.style, DIALOG_STYLE);
    // The comparison above implies this, as 0x80CA00C0 lacks 0x10000000, but this one still guards
    // the hidden start if DIALOG_STYLE is changed.
    EXPECT_EQ(preview.style & WS_VISIBLE, 0u);
    EXPECT_EQ(preview.cx, 118);
    EXPECT_EQ(preview.cy, 55);
    EXPECT_EQ(preview.caption, "");
    EXPECT_TRUE(preview.controls.empty());
    expectFont(preview);
}

using RunningMainDialog = MainDialogTest;

TEST_F(RunningMainDialog, GivesItsTextsOutInCodePage932) {
    EXPECT_EQ(windowText(dialog), "Tonvale  Ver 1.01");
    // Controls with NONE share one id and cannot be looked up by it. After the skips, the check
    // box, the four push buttons and the path field are left to compare.
    for (const Control& control : MAIN_CONTROLS) {
        // The number labels are the editor's, and start at 0.
        if (control.id == NONE || control.className == TRACKBAR) continue;
        if (control.id == IDC_HUE_VALUE || control.id == IDC_SAT_VALUE || control.id == IDC_VAL_VALUE)
            continue;
        // The table is in UTF-8 and the dialog answers in code page 932, so the expected text is
        // converted first.
        EXPECT_EQ(itemText(dialog, control.id), cp932(control.text.c_str()));
    }
    // Half-width katakana are single bytes: ﾌﾟﾚﾋﾞｭｰ更新 is 7 + 2 × 2 bytes.
    EXPECT_EQ(itemText(dialog, IDC_UPDATE).size(), 11u);
}

// MapDialogRect converts with the dialog's own font, so no pixel size is written down here. The
// client area is compared because a template's size leaves out the caption and frame.
TEST_F(RunningMainDialog, HasTheTemplatesSizeInDialogUnits) {
    RECT expected = {0, 0, 207, 173};
    MapDialogRect(dialog, &expected);
    RECT client = {};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, expected.right);
    EXPECT_EQ(client.bottom, expected.bottom);
}
