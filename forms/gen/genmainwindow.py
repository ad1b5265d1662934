#!/usr/bin/env python3
"""Writes forms/mainwindow.ui, the main window's form.

This script is the form's source: the repeated blocks (three displays, 21
time-slot reductions, 31 equaliser bands) are easier to keep right here than
by hand. The .ui it writes is the file the build compiles; it can be opened in
Designer to look at, but an edit there is lost at the next run. After a change
here run       python3 forms/gen/genmainwindow.py
and commit both files.
               python3 forms/gen/genmainwindow.py --check
writes nothing and fails when forms/mainwindow.ui differs from what this
script writes (a test runs it).
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from uixml import (Enum, Font, Icon, Item, Layout, NoTr, Pixmap, Rect, Set, Size, SizePolicy,  # noqa: E402
                   Spacer, Time, Widget)
import stylesheets  # noqa: E402

_spacers = {}


def spacer(horizontal=True, w=None, h=None, policy=None):
    base = "horizontalSpacer" if horizontal else "verticalSpacer"
    n = _spacers.get(base, 0) + 1
    _spacers[base] = n
    name = base if n == 1 else "%s_%d" % (base, n)
    if w is None:
        w = 40 if horizontal else 20
    if h is None:
        h = 20 if horizontal else 40
    return Spacer(name, horizontal, w, h, policy)


_layouts = {}


def lname(kind):
    n = _layouts.get(kind, 0) + 1
    _layouts[kind] = n
    return kind if n == 1 else "%s_%d" % (kind, n)


def hbox(items, name=None, **kw):
    return Layout("QHBoxLayout", name or lname("horizontalLayoutA"), items=items, **kw)


def vbox(items, name=None, **kw):
    return Layout("QVBoxLayout", name or lname("verticalLayoutA"), items=items, **kw)


def grid(items, name=None, **kw):
    return Layout("QGridLayout", name or lname("gridLayoutA"), items=items, **kw)


def W(cls, name, *props, layout=None, children=()):
    return Widget(cls, name, props, layout=layout, children=children)


def minsize(w, h):
    return ("minimumSize", Size(w, h))


def maxsize(w, h):
    return ("maximumSize", Size(w, h))


def minw(w):
    return minsize(w, 0)


def font(*a, **k):
    return ("font", Font(*a, **k))


def text(t):
    return ("text", t)


def align(a):
    return ("alignment", Set(a))


CENTER = "Qt::AlignCenter"
RIGHT_V = "Qt::AlignRight|Qt::AlignTrailing|Qt::AlignVCenter"
LEFT_V = "Qt::AlignLeading|Qt::AlignLeft|Qt::AlignVCenter"
HORIZONTAL = ("orientation", Enum("Qt::Horizontal"))
NOFRAME = ("frameShape", Enum("QFrame::NoFrame"))
BOXFRAME = [("frameShape", Enum("QFrame::Box")), ("lineWidth", 0)]
NO_INTERACTION = ("textInteractionFlags", Set("Qt::NoTextInteraction"))


def label(name, t, *props):
    return W("QLabel", name, *props, text(t))


def plain_frame(name, *props, layout=None):
    return W("QFrame", name, NOFRAME, ("frameShadow", Enum("QFrame::Plain")), ("lineWidth", 0), *props,
             layout=layout)


def centred(widget, spacing=None):
    """A widget centred between two spacers in a row."""
    return hbox([spacer(), widget, spacer()], spacing=spacing)


# --------------------------------------------------------------------------- frame

def menu_title(name, t):
    return label(name, t, minsize(150, 30), align(CENTER))


def radio(name, t, checked=False):
    props = [text(t)]
    if checked:
        props.append(("checked", True))
    return W("RadiobuttonMenu", name, *props)


def menu_pages():
    p0 = W("QWidget", "pageMenuConfiguration", layout=vbox([
        menu_title("labelConfiguration", "Configuration"),
        spacer(False, 20, 20, "Fixed"),
        radio("radioButtonDisplays", "Displays", True),
        radio("radioButtonTimeSlots", "TimeSlots"),
        radio("radioButtonCircuitBreaker", "Circuit Breaker"),
        radio("radioButtonCalibration", "Calibration"),
        radio("radioButtonSystem", "System"),
        W("QGroupBox", "groupBox_2", minsize(0, 200), ("title", "GroupBox")),
        spacer(False),
    ], name="verticalLayoutMenuConfiguration", spacing=10, margins=(0, 0, 0, 0)))
    p1 = W("QWidget", "pageMenuLive", layout=vbox([
        menu_title("labelLive", "Live"),
        spacer(False),
    ], name="verticalLayoutMenuLive", spacing=10, margins=(0, 0, 0, 0)))
    p2 = W("QWidget", "pageMenuInformation", layout=vbox([
        menu_title("labelInformation", "Information"),
        spacer(False, 20, 20, "Fixed"),
        W("QPushButton", "pushButtonManual", text("User manual")),
        W("QPushButton", "pushButtonVelmoraWebsite", text("Velmora Website")),
        spacer(False),
    ], name="verticalLayoutMenuInformation", spacing=10, margins=(0, 0, 0, 0)))
    p3 = W("QWidget", "pageMenuHome", layout=vbox([
        menu_title("labelHome", "Home"),
        spacer(False),
    ], name="verticalLayoutMenuHome", spacing=10, margins=(0, 0, 0, 0)))
    p4 = W("QWidget", "pageMenuHistory", layout=vbox([
        menu_title("labelHistory", "History"),
        spacer(False, 20, 20, "Fixed"),
        W("QPushButton", "pushButtonPrintGraph", text("Print")),
        W("QPushButton", "pushButtonExportGraph", text("Export")),
        spacer(False),
    ], name="verticalLayoutMenuHistory", spacing=10, margins=(0, 0, 0, 0)))
    return [p0, p1, p2, p3, p4]


# --------------------------------------------------------------------------- page 0: live

def lcd(name, digits, *props):
    return W("QLCDNumber", name, NOFRAME, ("frameShadow", Enum("QFrame::Plain")), ("lineWidth", 0),
             ("digitCount", digits), *props)


# The level read-outs take the room their frame gives them.
EXPANDING = ("sizePolicy", SizePolicy("Expanding", "Expanding"))


def page_live():
    top = plain_frame(
        "mainFrameTopDisplay", ("enabled", True), minsize(905, 300), ("autoFillBackground", False),
        layout=hbox([
            spacer(True, 10, 20, "Fixed"),
            lcd("lcdNumberTopDisplay", 3, EXPANDING, maxsize(525, 400), ("smallDecimalPoint", False),
                ("value!", 188.0)),
            vbox([
                hbox([
                    label("labelTopLeq", "Leq1", font(36, bold=True), *BOXFRAME),
                    lcd("lcdDisplayTopLeq", 2, minsize(100, 100), ("intValue!", 88)),
                    vbox([
                        label("labelTopLeqSec", "sec"),
                        label("labelTopLeqMin", "min", font(20, bold=True)),
                    ], name="verticalLayoutTopLeqUnit"),
                ], name="horizontalLayoutTopLeq"),
                hbox([
                    W("QLabel", "labelTopDisplayFilter", minw(193), font(90, bold=True),
                      ("layoutDirection", Enum("Qt::LeftToRight")), NOFRAME, ("text", NoTr("dB")),
                      ("scaledContents", True), align(CENTER), ("wordWrap", False), ("margin", 10),
                      ("indent", 0), NO_INTERACTION),
                ], name="horizontalLayoutTopFilter"),
            ], name="verticalLayoutTopColumn", spacing=7, margins=(10, None, None, None)),
        ], name="horizontalLayoutTopDisplay", spacing=5))

    def bottom(side, n, filter_props, min_props=(), stretch=None):
        frame = "mainFrameBottom%sDisplay" % side
        return W("QFrame", frame, minsize(440, 150), ("frameShape", Enum("QFrame::StyledPanel")),
                 ("frameShadow", Enum("QFrame::Raised")), layout=hbox([
                     spacer(True, 10, 20, "Fixed"),
                     lcd("lcdNumberBottom%sDisplay" % side, 3, EXPANDING, maxsize(250, 150), ("value!", 188.0)),
                     vbox([
                         hbox([
                             label("labelBottom%sLeq" % side, "Leq%d" % n, font(18, bold=True), *BOXFRAME),
                             lcd("lcdDisplayBottom%sLeq" % side, 2, minsize(60, 60),
                                 *([("mode", Enum("QLCDNumber::Dec"))] if side == "Right" else []),
                                 ("intValue!", 88)),
                             vbox([
                                 label("labelBottom%sLeqSec" % side, "sec"),
                                 label("labelBottom%sLeqMin" % side, "min", *min_props),
                             ], name="verticalLayoutBottom%sLeqUnit" % side),
                         ], name="horizontalLayoutBottom%sLeq" % side),
                         hbox([
                             spacer(),
                             W("QLabel", "labelBottom%sDisplayFilter" % side, font(36, bold=True),
                               *filter_props, text("dB")),
                             spacer(),
                         ], name="horizontalLayoutBottom%sFilter" % side),
                     ], name="verticalLayoutBottom%sColumn" % side, stretch=stretch),
                 ], name="horizontalLayoutBottom%sDisplay" % side))

    left = bottom("Left", 2, [("focusPolicy", Enum("Qt::NoFocus")), *BOXFRAME,
                              ("textFormat", Enum("Qt::PlainText")), ("scaledContents", True), align(CENTER)])
    right = bottom("Right", 3, [*BOXFRAME, align(CENTER), ("margin", 0)], min_props=[("enabled", True)],
                   stretch="1,1")
    bottom_frame = W("QFrame", "mainFrameBottomDisplay", minsize(905, 160),
                     ("frameShape", Enum("QFrame::StyledPanel")), ("frameShadow", Enum("QFrame::Raised")),
                     layout=hbox([left, right], name="horizontalLayoutBottomDisplays", spacing=25))
    vu = W("QProgressBar", "progressBarVu", minw(905), ("minimum", 50), ("maximum", 130), ("value", 130),
           align(CENTER), ("textVisible", False), ("format", NoTr("")))
    return W("QWidget", "pageLiveDisplay", layout=vbox([
        spacer(False),
        centred(top, 5),
        centred(vu, 5),
        centred(bottom_frame, 5),
        spacer(False),
    ], name="verticalLayoutLive", spacing=10, margins=(0, 0, 0, 0)))


# --------------------------------------------------------------------------- page 1: configuration

def slider_block(suffix_name, title, lo_text, hi_text, slider_cls, slider_props, spin_suffix, lo_props=(),
                 title_name=None, spin_name=None, lo_name=None, hi_name=None, slider_name=None):
    """Title label, min-label/slider/max-label row and the centred spin box."""
    items = []
    if title is not None:
        items.append(label(title_name, title))
    items.append(hbox([
        label(lo_name, lo_text, *lo_props),
        W(slider_cls, slider_name, HORIZONTAL, maxsize(16777215, 30), *slider_props),
        label(hi_name, hi_text, minw(45), font(9), align(LEFT_V)),
    ], spacing=5))
    items.append(centred(W("st_spinbox", spin_name, font(9), align(CENTER), ("suffix", spin_suffix))))
    return vbox(items, spacing=5)


def threshold_blocks(n):
    lo_props = (minw(35), font(9), align(RIGHT_V), NO_INTERACTION)
    blocks = []
    for kind, title, lo, hi, value in (("GrYe", "Green/Yellow Threshold", 30, 110, 82),
                                       ("YeRd", "Yellow/Red Threshold", 70, 130, 85)):
        blocks.append(slider_block(
            None, title, "+40dB", "+110dB", "ThresholdSlider",
            [("minimum", lo), ("maximum", hi), ("value", value)], "dB",
            lo_props=lo_props if kind == "GrYe" else (minw(35), font(9), align(RIGHT_V)),
            title_name="label%s_%d" % (kind, n), spin_name="spinBox%s_%d" % (kind, n),
            lo_name="labelMin%s_%d" % (kind, n), hi_name="labelMax%s_%d" % (kind, n),
            slider_name="horizontalSlider%s_%d" % (kind, n)))
    return blocks


def group_vbox(name, title, items, margins=(10, 30, 10, None), spacing=10):
    return W("QGroupBox", name, ("title", title),
             layout=vbox(items + [spacer(False)], name="verticalLayout%s" % name[len("groupBox"):],
                         spacing=spacing, margins=margins))


def display_group(n):
    items = [
        hbox([
            label("labelFilter_%d" % n, "Filter", minw(120), font(9), NOFRAME, ("scaledContents", True)),
            W("QComboBox", "comboFilter_%d" % n, minsize(100, 19), font(9)),
            spacer(),
        ]),
        hbox([
            label("labelResponse_%d" % n, "Response", minw(120), font(9), ("scaledContents", True)),
            W("QComboBox", "comboBoxResponse_%d" % n, minsize(100, 19), font(9), ("editable", False)),
            spacer(),
        ]),
        vbox([
            hbox([
                label("labelMinLeq_%d" % n, "1min", minw(30), font(9), align(RIGHT_V)),
                W("st_slider", "horizontalSliderLeq_%d" % n, HORIZONTAL, maxsize(16777215, 30)),
                label("labelMaxLeq_%d" % n, "60min", minw(35), font(9)),
            ], spacing=5),
            centred(W("st_spinbox", "spinBoxLeq_%d" % n, font(9), align(CENTER), ("suffix", "min"))),
        ], spacing=5),
        spacer(False, 20, 10),
    ] + threshold_blocks(n)
    return group_vbox("groupBoxDisplay_%d" % n, "Display %d" % n, items)


def page_configuration():
    vu = group_vbox("groupBoxVuMeter", "VU-meter", [
        W("QCheckBox", "checkBoxVuMeterLinked", text("Linked with Display 1"), ("checked", False)),
        spacer(False, 20, 10),
    ] + threshold_blocks(4))
    mic = group_vbox("groupBoxMicrophone", "Microphone", [
        slider_block(None, "Correction", "-12dB", "+12dB", "st_slider",
                     [("minimum", 30), ("maximum", 110), ("value", 82)], "dB",
                     lo_props=(minw(35), font(9), align(RIGHT_V), NO_INTERACTION),
                     title_name="labelMicrophoneCorrection", spin_name="spinBoxMicrophoneCorrection",
                     lo_name="labelMinMicrophoneCorrection", hi_name="labelMaxMicrophoneCorrection",
                     slider_name="horizontalSliderMicrophoneCorrection"),
    ], margins=(10, 30, 10, 0))
    illum = group_vbox("groupBoxIllumination", "Illumination", [
        vbox([
            label("labelBrightness", "Brightness"),
            hbox([
                label("labelBrightnessMin", "10%"),
                W("st_slider", "horizontalSliderDisplayIllumination", HORIZONTAL, maxsize(16777215, 30),
                  ("maximum", 100)),
                label("labelBrightnessMax", "100%"),
            ], spacing=5),
            centred(W("st_spinbox", "spinBoxDisplayIllumination", ("suffix", "%"), ("minimum", 10),
                      ("maximum", 100))),
        ], spacing=5),
        vbox([
            hbox([
                W("QCheckBox", "checkBoxAutoAmbientLight", font(9), text("Auto ambient light correction"),
                  ("checked", False)),
                spacer(),
            ]),
        ], margins=(None, 5, None, None)),
        spacer(False, 20, 10),
        hbox([
            label("labelTheaterMode", "Theater mode", minw(120)),
            W("QComboBox", "comboBoxTheaterMode", minsize(0, 19)),
            spacer(),
        ]),
    ], margins=(10, 30, 10, 0))
    g = grid([
        Item(display_group(1), 0, 0), Item(display_group(2), 0, 1), Item(display_group(3), 0, 2),
        Item(vu, 1, 0), Item(mic, 1, 1), Item(illum, 1, 2),
    ], name="gridLayoutConfiguration", spacing=20, margins=(None, 0, None, 0))
    return W("QWidget", "pageConfiguration", layout=g)


# --------------------------------------------------------------------------- page 2: time slots and clock

DAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]


def page_time_slots():
    items = [
        Item(label("labelReductionTop_1", "Display1", font(9), align(CENTER)), 0, 4),
        Item(label("labelReductionBottomLeft_1", "Display2", font(9), ("layoutDirection", Enum("Qt::LeftToRight")),
                   align(CENTER)), 0, 5),
        Item(label("labelReductionBottomRight_1", "Display3", font(9), align(CENTER)), 0, 6),
        Item(label("labelSelectTimeSlot", "Selected", font(9)), 2, 0),
        Item(W("QComboBox", "comboBoxSelectTimeSlot", minsize(100, 19), font(9)), 2, 1),
        Item(W("QPushButton", "pushButtonDefaultTimeSlots", minw(150), font(9, bold=True),
               ("toolTip", "Load default timeslot settings"), text("Default")), 8, 1),
    ]
    for d in range(7):
        row = 2 + d
        items.append(Item(label("labelDay_%d" % (d + 1), DAYS[d], minsize(73, 23), font(9)), row, 2))
        extra = []
        if d == 0:
            extra = [("frame", True), ("buttonSymbols", Enum("QAbstractSpinBox::UpDownArrows")),
                     ("accelerated", True), ("showGroupSeparator!", False)]
        te = W("TimeSlotTimeEdit", "timeEditor_%d" % (d + 1), minsize(65, 20), font(9, bold=True, italic=True),
               ("wrapping", True), *extra, align(CENTER),
               *([("maximumTime", Time(23, 59, 59)), ("minimumTime", Time(0, 0, 0))] if d == 0 else []),
               ("calendarPopup", False),
               ("currentSectionIndex", 1), ("time", Time(0, 0, 0)))
        items.append(Item(te, row, 3))
        for c in range(3):
            k = d * 3 + c + 1
            items.append(Item(W("TimeSlotSpinBox", "spinBoxReduction_%d" % k, minsize(0, 20), align(CENTER),
                                ("singleStep", 1), ("value", 0)), row, 4 + c))
    slots = W("QGroupBox", "groupBoxTimeSlots",
              ("styleSheet", NoTr(stylesheets.TIMESLOTS_GROUP)), ("title", "TimeSlots"),
              layout=grid(items, name="gridLayoutTimeSlots", hspacing=10, vspacing=5, margins=(10, 30, 10, 10)))
    time_items = [
        Item(label("labelDate", "Date", minw(40), font(9)), 0, 0),
        Item(W("QLineEdit", "lineEditDateValue", align(CENTER), ("readOnly", True)), 0, 1),
        Item(label("labelTime", "Time", minw(40), font(9)), 1, 0),
        Item(W("QLineEdit", "lineEditTimeValue", align(CENTER), ("readOnly", True)), 1, 1),
        Item(label("labelDST", "Summer/Winter time"), 3, 0),
        Item(W("QComboBox", "comboBoxDST"), 3, 1),
        Item(W("QPushButton", "pushButtonRtc", minw(150), font(9, bold=True), text("Set Date/Time")), 4, 1),
        Item(W("QPushButton", "pushButtonDay1", text("Winter -> Zomer")), 5, 1),
        Item(W("QPushButton", "pushButtonDay2", text("Zomer -> Winter")), 6, 1),
        Item(spacer(False), 7, 1),
    ]
    clock = W("QGroupBox", "groupBoxTime", ("title", "Time Adjust"),
              layout=grid(time_items, name="gridLayoutTime", spacing=10, margins=(10, 30, 10, 10)))
    g = grid([
        Item(slots, 0, 0), Item(clock, 0, 1), Item(spacer(), 0, 2), Item(spacer(False), 1, 0),
    ], name="gridLayoutPageTimeSlots", spacing=20, margins=(None, 0, None, 0))
    return W("QWidget", "pageTimeSlots", layout=g)


# --------------------------------------------------------------------------- page 3: circuit breaker

def page_circuit_breaker():
    lo_props = (minw(35), font(9), align(RIGHT_V), NO_INTERACTION)
    box = W("QGroupBox", "groupBoxCircuitBreaker", ("title", "Circuitbreaker"), layout=vbox([
        hbox([
            label("labelSanction", "Yellow/Red Threshold", minw(150), font(9), ("scaledContents", True)),
            W("QComboBox", "comboBoxSanction", minsize(200, 19), font(9),
              ("toolTip", "Select display threshold level for sanction level")),
            spacer(),
        ], spacing=10),
        hbox([
            label("labelSanctionLevel", "Sanction level", minw(150), font(9)),
            W("QLineEdit", "lineEditSanctionLevel", minw(200), ("toolTip", "selected level"), align(CENTER),
              ("readOnly", True)),
            spacer(),
        ], spacing=10),
        spacer(False, 20, 10),
        slider_block(None, "Sanction Delay", "s", "s", "st_slider",
                     [("minimum", 30), ("maximum", 110), ("value", 82)], "s", lo_props=lo_props,
                     title_name="label_2", spin_name="spinBoxSanctionDelay", lo_name="labelMinSanctionDelay",
                     hi_name="labelMaxSanctionDelay", slider_name="horizontalSliderSanctionDelay"),
        slider_block(None, "Sanction Time", "s", "s", "st_slider",
                     [("minimum", 30), ("maximum", 110), ("value", 82)], "s", lo_props=lo_props,
                     title_name="label", spin_name="spinBoxSanctionTime", lo_name="labelMinSanctionTime",
                     hi_name="labelMaxSanctionTime", slider_name="horizontalSliderSanctionTime"),
    ], name="verticalLayoutCircuitBreaker", spacing=10, margins=(10, 30, 10, 10)))
    g = grid([Item(box, 0, 0), Item(spacer(False), 1, 0), Item(spacer(), 0, 1)], name="gridLayoutCircuitBreaker")
    return W("QWidget", "pageCircuitBreaker", layout=g)


# --------------------------------------------------------------------------- page 4: history

def page_history():
    date = W("QGroupBox", "groupBoxSelectDate", ("title", "Select Date"), layout=vbox([
        hbox([
            W("DatePicker", "dateEditSampleDate", minsize(220, 19), font(9), ("frame", True), align(LEFT_V),
              ("readOnly", False), ("keyboardTracking", True), ("displayFormat", "dddd d MMMM yyyy"),
              ("calendarPopup", True)),
            W("QComboBox", "comboBoxLogData", minsize(150, 19)),
            spacer(),
        ], name="horizontalLayoutSelectDate"),
        spacer(False, 20, 10),
    ], name="verticalLayoutSelectDate", margins=(10, 30, 10, 10)))
    checks = [
        Item(W("checkBoxST", "checkBoxGraphDisplay1", ("autoFillBackground", False), text(NoTr("Display 1"))), 0, 0),
        Item(W("checkBoxST", "checkBoxGraphDisplay2", ("autoFillBackground", False), text(NoTr("Display 2"))), 0, 1),
        Item(W("checkBoxST", "checkBoxGraphDisplay3", ("autoFillBackground", False), text(NoTr("Display 3"))), 0, 2),
        Item(W("checkBoxST", "checkBoxGraphAvgAweighted", text(NoTr("Average A-weigthed"))), 1, 0),
        Item(W("checkBoxST", "checkBoxGraphAvgCweighted", text(NoTr("Average C-weighted"))), 1, 1),
    ]
    graph_sel = W("QGroupBox", "groupBoxSelectGraph", ("title", "Display Graph"),
                  layout=grid(checks, name="gridLayoutSelectGraph", spacing=10, margins=(10, 30, 10, 5)))
    graph = W("QGroupBox", "groupBoxGraph", ("title", "Sample Data"), layout=vbox([
        W("QSoundPressureGraph", "customPlot", minw(600), font(9)),
    ], name="verticalLayoutGraph", spacing=10, margins=(10, 30, 10, 10)))
    g = grid([
        Item(hbox([date, graph_sel], name="horizontalLayoutHistoryTop", spacing=20, margins=(None, 0, None, None)),
             0, 0),
        Item(graph, 2, 0),
    ], name="gridLayoutHistory", spacing=20, margins=(None, None, 0, None), rowstretch="0,0,1")
    return W("QWidget", "pageHistory", layout=g)


# --------------------------------------------------------------------------- page 5: calibration and service

EQ_FREQS = ["20", "25", "31.5", "40", "50", "63", "80", "100", "125", "160", "200", "250", "315", "400", "500",
            "630", "800", "1k", "1k25", "1k6", "2k", "2k5", "3k15", "4k", "5k", "6k3", "8k", "10k", "12k5", "16k",
            "20k"]


def scrolling_page(name, part, layout):
    """A content page whose content scrolls vertically when it is taller
    than the page. The scroll area also keeps the heights its word-wrapped
    texts ask for at a width inside the page, so they do not change the
    height of the content stack from page to page."""
    area = W("QScrollArea", "scrollArea%s" % part, NOFRAME, ("widgetResizable", True),
             ("horizontalScrollBarPolicy", Enum("Qt::ScrollBarAlwaysOff")),
             children=[W("QWidget", "scrollAreaWidget%s" % part, layout=layout)])
    return W("QWidget", name, layout=vbox([area], name="verticalLayoutPage%s" % part, spacing=0, margins=(0, 0, 0, 0)))


# Height of an equaliser slider: room for the handle to travel over 25 steps.
EQ_SLIDER_HEIGHT = 110


def button_row(button):
    return hbox([spacer(), button])


def page_calibration():
    def group(name, title, items):
        return W("QGroupBox", name, ("title", title),
                 layout=vbox(items, name="verticalLayout%s" % name[len("groupBox"):], spacing=10,
                             margins=(10, 30, 10, 10)))

    test = group("groupBoxTest", "Display LED Test", [
        label("labelLedTest", "Test leds of all three level displays, led bar and leq displays", ("wordWrap", True)),
        button_row(W("QPushButton", "pushButtonLedTest", text("Start Test"))),
    ])
    mic = group("groupBoxMicSensitivity", "Microphone sensitivity", [
        label("labelMicCal", "Connect microphone to XLR input and apply 94dBSPL reference signal to the microphone",
              font(9), ("wordWrap", True)),
        button_row(W("QPushButton", "pushButtonMicSensitivity", font(9, bold=True), text("Microphone"))),
    ])
    pre = group("groupBoxPreAmp", "Gain Adjust", [
        label("labelPreAmpCal", "Remove microphone and apply -20dBV @ 1kHz reference sine on XLR input", font(9),
              ("wordWrap", True)),
        button_row(W("QPushButton", "pushButtonPreAmp", font(9, bold=True), text("Pre Amplifier"))),
    ])
    delete = group("groupBoxDeleteSamples", "Delete Sample Data", [
        label("labelDeleteSamples", "Delete sample data from SD card and internal SPI flash", font(9),
              ("wordWrap", True)),
        button_row(W("QPushButton", "pushButtonDeleteSamples", font(9, bold=True), text("Delete Samples"))),
    ])
    sn_mic = group("groupBoxSerialNumberMic", "Serial Number Microphone", [
        hbox([label("labelChangeSerialNumber_3", "Enter serial number"),
              W("QLineEdit", "lineEditSetSerialNumberMic", ("maxLength", 6), align(CENTER))]),
        button_row(W("QPushButton", "pushButtonSaveSerialNumberMic", text("Save SerialNumber"))),
    ])
    sn = group("groupBoxSerialNumber", "Serial Number Orvik", [
        hbox([label("labelChangeSerialNumber", "Enter serial number"),
              W("QLineEdit", "lineEditSetSerialNumber", ("maxLength", 6), align(CENTER))]),
        button_row(W("QPushButton", "pushButtonSaveSerialNumber", text("Save SerialNumber"))),
    ])
    service = group("groupBoxService", "Service Password", [
        hbox([label("labelServicePassWord", "Enter service password"),
              W("QLineEdit", "lineEditService", ("maxLength", 20), ("echoMode", Enum("QLineEdit::Password")),
                align(CENTER))]),
        button_row(W("QPushButton", "pushButtonServicePassword", text("Unlock service mode"))),
    ])
    bands = []
    for k in range(1, 32):
        fname = "labelEqFreq" if k == 1 else "labelEqFreq_%d" % k
        # A four-character frequency is wider than the band: its label takes
        # the width of its text.
        fwidth = [minw(24)] if len(EQ_FREQS[k - 1]) < 4 else []
        bands.append(vbox([
            W("clsEqLabel", fname, *fwidth, text(EQ_FREQS[k - 1]), align(CENTER)),
            W("clsEqSlider", "EqSlider_%d" % k, minsize(24, EQ_SLIDER_HEIGHT), ("minimum", -12), ("maximum", 12),
              ("orientation", Enum("Qt::Vertical")), ("tickPosition", Enum("QSlider::NoTicks"))),
            W("clsEqLabel", "labelEqValue_%d" % k, text("0"), align(CENTER)),
        ], name="verticalLayoutEq_%d" % k, spacing=0))
    eq = W("QGroupBox", "groupBoxMicEq", ("title", "Microphone EQ"),
           layout=hbox(bands, name="horizontalLayoutMicEq", spacing=5, margins=(5, 30, 5, 5)))
    g = grid([
        Item(sn_mic, 1, 0), Item(mic, 1, 1), Item(test, 1, 2),
        Item(sn, 2, 0), Item(pre, 2, 1), Item(delete, 2, 2),
        Item(eq, 3, 0, 1, 3),
        Item(service, 4, 1),
        Item(spacer(False, 20, 0), 7, 0),
    ], name="gridLayoutCalibration", spacing=20, margins=(0, None, 0, 0))
    # With every service group shown the page is taller than the content
    # stack may be: it scrolls rather than squeezing the equaliser.
    return scrolling_page("pageCalibration", "Calibration", g)


# --------------------------------------------------------------------------- page 6: system

def ro_field(name):
    return W("QLineEdit", name, align(CENTER), ("readOnly", True))


def page_system():
    settings = W("QGroupBox", "groupBoxSettings", ("title", "Settings"), layout=grid([
        Item(label("labelSaveSettings", "Save settings", minw(175)), 0, 0),
        Item(W("QPushButton", "pushButtonSaveSettings", text("Backup")), 0, 1),
        Item(label("label_5", "Load settings", minw(175)), 1, 0),
        Item(W("QPushButton", "pushButtonLoadSettings", text("Restore")), 1, 1),
        Item(label("labelFactoryDefault", "Default settings", minw(175)), 2, 0),
        Item(W("QPushButton", "pushButtonDefaultParameters", text("Restore factory default")), 2, 1),
        Item(spacer(False, 20, 0), 3, 0),
    ], name="gridLayoutSettings", hspacing=0, vspacing=10, margins=(10, 30, 10, 10)))
    device = W("QGroupBox", "groupBoxDevice", ("title", "Device"), layout=grid([
        Item(label("labelSerialNumber", "Serial Number Orvik", minw(150)), 0, 0),
        Item(ro_field("lineEditSerialNumber"), 0, 1),
        Item(label("labelSerialNumberMic", "Serial Number Microphone", minw(150)), 1, 0),
        Item(ro_field("lineEditSerialNumberMic"), 1, 1),
        Item(spacer(False, 20, 0), 2, 0),
    ], name="gridLayoutDevice", spacing=10, margins=(10, 30, 10, 10)))
    firmware = W("QGroupBox", "groupBoxFirmware", ("title", "Firmware"), layout=grid([
        Item(label("labelApp", "Application", minw(175)), 0, 0),
        Item(ro_field("lineEditAppValue"), 0, 1),
        Item(label("labelFlash", "Flash Image"), 1, 0),
        Item(ro_field("lineEditFlashValue"), 1, 1),
        Item(label("labelBl", "Bootloader", minw(150)), 2, 0),
        Item(ro_field("lineEditBlValue"), 2, 1),
        Item(W("QPushButton", "pushButtonReboot", font(9, bold=True), ("toolTip", "Reboot and start application"),
               text("Reboot")), 3, 1),
        Item(label("labelHexFileName_2", "Filename", minw(150)), 4, 0),
        Item(W("QLineEdit", "lineEditHexFileName", ("echoMode", Enum("QLineEdit::Normal")), ("readOnly", True)),
             5, 0, 1, 2),
        Item(W("QPushButton", "pushButtonLoadHexFile", minsize(0, 25), font(9, bold=True),
               ("toolTip", "Select a firmware (hex) file"), text("Select firmware file"), ("checkable", False),
               ("autoDefault", False), ("default", False), ("flat", True)), 6, 1),
        Item(spacer(False, 20, 0), 7, 0),
        Item(W("QProgressBar", "progressBarFirmwareUpdate", minsize(0, 20), font(9), ("value", 0), align(CENTER),
               ("textVisible", True), HORIZONTAL), 8, 0, 1, 2),
        Item(W("QPushButton", "pushButtonUpdateFirmware", font(9, bold=True), ("toolTip", "Start updating firmware"),
               text("Update"), ("checkable", False)), 9, 1),
    ], name="gridLayoutFirmware", hspacing=0, vspacing=10, margins=(10, 30, 10, 10)))
    ip = "000.000.000.000"
    network = W("QGroupBox", "groupBoxNetwork", ("styleSheet", NoTr(stylesheets.NETWORK_GROUP)),
                ("title", "Network settings"), layout=grid([
                    Item(label("labelDHCP", "DHCP"), 1, 0, 1, 2),
                    Item(W("QCheckBox", "checkBoxDHCP", text(NoTr("")), ("checked", False)), 1, 2),
                    Item(label("labelDnsName", "Name"), 2, 0, 1, 2),
                    Item(W("QLineEdit", "lineEditDnsName", ("enabled", False), text(NoTr("")), align(CENTER)), 2, 2),
                    Item(label("labelMacAddress", "Mac Address", minw(150)), 3, 0, 1, 2),
                    Item(W("QLineEdit", "lineEditMacAddress", ("enabled", False), text(NoTr("00-00-00-00-00-00")),
                           align(CENTER)), 3, 2),
                    Item(label("labelIpAddress", "IP Address"), 4, 0, 1, 2),
                    Item(W("cTcpLineEdit", "lineEditIpAddress", text(NoTr(ip)), align(CENTER)), 4, 2),
                    Item(label("labelGatewayAddress", "Gateway Address"), 5, 0, 1, 2),
                    Item(W("cTcpLineEdit", "lineEditGatewayAddress", text(NoTr(ip)), align(CENTER)), 5, 2),
                    Item(label("labelSubnetAddress", "Subnet"), 6, 0, 1, 2),
                    Item(W("cTcpLineEdit", "lineEditSubnet", text(NoTr(ip)), align(CENTER)), 6, 2),
                    Item(label("labelDNS", "DNS"), 7, 0, 1, 2),
                    Item(W("cTcpLineEdit", "lineEditDNS", text(NoTr(ip)), align(CENTER)), 7, 2),
                    Item(label("labelPort", "Port"), 8, 0, 3, 2),
                    Item(W("QLineEdit", "lineEditPort", ("enabled", False), text(NoTr("0")), align(CENTER)), 8, 2),
                    Item(W("QPushButton", "pushButtonSearchDevice", text("Search Device(s)")), 11, 2),
                    Item(label("labelIpList", "Remote access to"), 12, 0, 1, 2),
                    Item(W("QComboBox", "comboBoxIpList"), 12, 2),
                    Item(spacer(False, 20, 0), 13, 0, 1, 3),
                ], name="gridLayoutNetwork", spacing=10, margins=(10, 30, 10, 10)))
    language = W("QGroupBox", "groupBoxLanguage", ("title", "Language"), layout=grid([
        Item(label("labelLanguage", "Language", minw(150)), 0, 1),
        Item(W("QComboBox", "comboBoxLanguage"), 0, 2),
        Item(spacer(False, 20, 0), 1, 1),
    ], name="gridLayoutLanguage", spacing=10, margins=(10, 30, 10, 10)))
    debug_row = hbox([
        W("QPushButton", "pushButtonDeleteSamples_2", text("Delete All Samples")),
        W("QPushButton", "pushButtonCmdDebug", text("PushButton")),
    ], name="horizontalLayoutSystemDebug")
    # The two columns stack their groups each on their own (the rows of the
    # left and right column need not line up), and the page's buttons are
    # lower than elsewhere (page style sheet rule): so the page fits the
    # content stack's maximum height with every group shown.
    # A column taller than its groups (the other column is longer, or the
    # window hides debug widgets) leaves the rest to its closing spacer.
    left = vbox([settings, firmware, debug_row, spacer(False, 20, 0)], name="verticalLayoutSystemLeft", spacing=20,
                stretch="0,0,0,1")
    right = vbox([grid([Item(device, 0, 0)], name="gridLayoutDeviceOuter"), network, language, spacer(False, 20, 0)],
                 name="verticalLayoutSystemRight", spacing=20, stretch="0,0,0,1")
    g = grid([
        Item(left, 0, 0, alignment="Qt::AlignTop"),
        Item(right, 0, 1, alignment="Qt::AlignTop"),
        Item(spacer(False, 20, 0), 6, 0),
    ], name="gridLayoutSystem", spacing=20, margins=(None, 0, None, 0))
    return W("QWidget", "pageFirmware", layout=g)


# --------------------------------------------------------------------------- pages 7 and 8

SUPPORT_TEXT = (
    "<p><span style=\" font-weight:600;\">Velmora product support</span></p>"
    "<p>Questions about the Orvik sound-level display, its microphone or its firmware? "
    "Velmora product support helps installers and service technicians with the set-up, "
    "calibration and maintenance of every Orvik unit.</p>"
    "<p>Please have the serial numbers of the unit and of its microphone at hand, as shown on the "
    "system page, and visit the Velmora website for manuals and firmware updates.</p>")


def page_information():
    rows = [("Name", "labelInstallerName", "labelInstallerNameValue", "Phone", "labelPhone", "labelPhoneValue"),
            ("Street", "labelStreet", "labelStreetValue", "Fax", "labelFax", "labelFaxValue"),
            ("Zipcode", "labelZipCode", "labelZipCodeValue", "Website", "labelWebsite", "labelWebsiteValue"),
            ("Place", "labelPlace", "labelPlaceValue", "Email", "labelEmail", "labelEmailValue"),
            ("Country", "labelCountry", "labelCountryValue", "Remark", "labelRemark", "labelRemarkValue")]
    items = []
    for r, (c1, n1, v1, c2, n2, v2) in enumerate(rows):
        cap1 = [("wordWrap", False)] if r == 0 else []
        vprops = [minw(300)] if r == 0 else []
        items += [Item(label(n1, c1, *cap1), r, 0), Item(label(v1, "-", *vprops), r, 1),
                  Item(label(n2, c2), r, 3), Item(label(v2, "-", *vprops), r, 4)]
    items.append(Item(spacer(), 0, 2))
    installer = W("QGroupBox", "groupBoxInstallerInfo", ("title", "Installer"), layout=vbox([
        W("QLabel", "labelSupportLocal", ("styleSheet", NoTr("font-weight: bold;")),
          text("For installation support regarding questions and/or configuration of the Orvik please contact "
               "your local installer:"), ("wordWrap", True)),
        grid(items, name="gridLayoutInstaller", hspacing=20, vspacing=5),
    ], name="verticalLayoutInstallerInfo", margins=(60, 30, 60, 10)))
    maker = W("QGroupBox", "groupBoxVelmoraInfo", ("title", "Velmora information"), layout=vbox([
        W("QLabel", "label_3", font(9), text(SUPPORT_TEXT), ("textFormat", Enum("Qt::AutoText")), ("wordWrap", True)),
    ], name="verticalLayoutVelmoraInfo", margins=(0, 30, 0, 20)))
    info = scrolling_page("pageInformation", "Information",
                          vbox([installer, maker, spacer(False)], name="verticalLayoutInformation", spacing=20))
    dev_box = W("QGroupBox", "groupBoxCalibration", font(12, bold=True, underline=True), ("title", ""), layout=vbox([
        label("labelDebug", "TextLabel"),
        W("QPushButton", "pushButton", text("Testknop om in bootloader te komen")),
        W("QPushButton", "pushButton_4", text("Clear Samples SPI Flash")),
        W("QPushButton", "pushButton_3", text("Debug")),
        W("QPushButton", "pushButtonReboot23", text("TEST niet indrukken!")),
    ], name="verticalLayoutDeveloper", margins=(10, 10, 10, 0)))
    dev = W("QWidget", "page", layout=hbox([spacer(), dev_box, spacer()], name="horizontalLayoutDeveloper"))
    return info, dev


# --------------------------------------------------------------------------- the window

def frame_with_style(name, css, *props, layout=None):
    return plain_frame(name, ("styleSheet", NoTr(css)), *props, layout=layout)


# The left menu holds its widest text in every shipped language.
MENU_WIDTH = 170
# The grey side borders: this wide where the window has room, down to the
# minimum on a smaller desktop (1280 px wide).
BORDER_WIDTH = 75
BORDER_MINIMUM = 20


def side_border(name):
    return frame_with_style(name, "#%s { background-color: #7c7c7c; }" % name, minsize(BORDER_MINIMUM, 0),
                            maxsize(BORDER_WIDTH, 16777215),
                            layout=hbox([spacer(True, BORDER_WIDTH, 0, "Preferred")], name="horizontalLayout%s" % name[5:],
                                        spacing=0, margins=(0, 0, 0, 0)))


def window():
    header = frame_with_style("frameLogo", "#frameLogo { background-color: #f3f3f3; }", layout=vbox([
        hbox([spacer(), W("QLabel", "labelLogo", text(""), ("pixmap", Pixmap(":/images/velmora-logo.png"))),
              spacer()], name="horizontalLayoutLogo", margins=(None, 20, None, None)),
        hbox([spacer()] + [W("PushbuttonMenu", n, text(t)) for n, t in (
            ("pushButtonLive", "Live"), ("pushButtonConfiguration", "Configuration"),
            ("pushButtonHistory", "History"), ("pushButtonInformation", "Information"))] + [spacer()],
            name="horizontalLayout_22", spacing=10, margins=(None, 20, None, 20)),
        plain_frame("frameBlue", layout=vbox([
            W("QLabel", "labelBlueHeader", minsize(0, 40), ("autoFillBackground", False), text(""),
              ("pixmap", Pixmap(":/images/title-bar.png")), ("scaledContents", True), align(CENTER)),
        ], name="verticalLayoutBlue", spacing=0, margins=(0, 0, 0, 0))),
    ], name="verticalLayoutLogo", spacing=0, margins=(0, 0, 0, 0)))

    menu = W("QStackedWidget", "stackedWidgetMenu", ("styleSheet", NoTr(stylesheets.MENU_STACK)),
             ("currentIndex", 4), children=menu_pages())
    menu_frame = frame_with_style("frameStackedWidgetMenu", "#frameStackedWidgetMenu { background-color: #ffffff; }",
                                  minsize(MENU_WIDTH, 0), layout=vbox([menu], name="verticalLayoutStackedWidgetMenu",
                                                               spacing=0, margins=(0, 0, 0, 0)))
    info, dev = page_information()
    controls = W("QStackedWidget", "stackedWidgetControls", minsize(0, 500), maxsize(16777215, 592),
                 ("styleSheet", NoTr(stylesheets.CONTENT_STACK)), ("currentIndex", 2),
                 children=[page_live(), page_configuration(), page_time_slots(), page_circuit_breaker(),
                           page_history(), page_calibration(), page_system(), info, dev])
    controls_frame = frame_with_style(
        "frameStackedWidgetControls", "#frameStackedWidgetControls { background-color: #f7f7f7; }",
        minsize(70, 500), layout=vbox([controls], name="verticalLayoutStackedWidgetControls", spacing=0,
                                      margins=(20, 20, 20, 20)))
    center = frame_with_style("frameCenter", "#frameCenter { background-color: #f0f0f0; }", layout=vbox([
        header,
        hbox([spacer(True, 20, 20, "Fixed"), menu_frame, spacer(True, 20, 20, "Fixed"), controls_frame,
              spacer(True, 20, 20, "Fixed")], name="horizontalLayout_17", spacing=0, margins=(0, 20, 0, 20)),
    ], name="verticalLayoutCenter", spacing=0, margins=(0, 0, 0, 0)))

    border = "background-color: #7c7c7c;"
    bottom = frame_with_style("frameBorderBottom", "#frameBorderBottom { %s }" % border, minsize(0, 100), layout=vbox([
        spacer(False),
        hbox([
            W("QLabel", "labelConnectState", ("enabled", False), minsize(20, 20),
              ("styleSheet", NoTr(stylesheets.CONNECT_STATE)), text("")),
            W("QLabel", "labelConnectText", ("styleSheet", NoTr(stylesheets.CONNECT_TEXT)), text("Orvik ????")),
            spacer(),
            W("QLabel", "labelResultText", ("styleSheet", NoTr(stylesheets.RESULT_TEXT)), text("Information")),
            spacer(),
        ], name="horizontalLayoutBottomBar", spacing=10, margins=(10, 0, 0, 0)),
    ], name="verticalLayoutBottomBar", spacing=0, margins=(0, 0, 0, 10)))

    central = W("QWidget", "centralwidget", layout=grid([
        Item(vbox([
            hbox([
                side_border("frameBorderLeft"),
                center,
                side_border("frameBorderRight"),
            ], name="horizontalLayout_16", spacing=0, margins=(0, 0, 0, 0)),
            bottom,
        ], name="verticalLayout_22", spacing=0, margins=(None, 0, None, 0)), 0, 0),
    ], name="gridLayoutMainWindow", spacing=0, margins=(0, 0, 0, 0)))

    return W("QMainWindow", "MainWindow",
             ("geometry", Rect(0, 0, 1420, 1221)), minsize(0, 0), font(10),
             ("windowIcon", Icon(":/icons/res/ApplicationIcon.ico")),
             ("styleSheet", NoTr(stylesheets.WINDOW)),
             children=[central, W("QStatusBar", "statusBar")])


CUSTOM = [
    ("st_spinbox", "QSpinBox", "widgets/st_spinbox.h"),
    ("st_slider", "QSlider", "widgets/st_slider.h"),
    ("ThresholdSlider", "QSlider", "widgets/thresholdslider.h"),
    ("TimeSlotSpinBox", "QSpinBox", "widgets/timeslotspinbox.h"),
    ("TimeSlotTimeEdit", "QTimeEdit", "widgets/timeslottimeedit.h"),
    ("clsEqSlider", "QSlider", "widgets/clseqslider.h"),
    ("clsEqLabel", "QLabel", "widgets/clseqlabel.h"),
    ("PushbuttonMenu", "QPushButton", "widgets/pushbuttonmenu.h"),
    ("RadiobuttonMenu", "QRadioButton", "widgets/radiobuttonmenu.h"),
    ("checkBoxST", "QCheckBox", "widgets/checkboxst.h"),
    ("QSoundPressureGraph", "QWidget", "widgets/qsoundpressuregraph.h"),
    ("DatePicker", "QDateEdit", "widgets/datepicker.h"),
    ("cTcpLineEdit", "QLineEdit", "links/ctcplineedit.h"),
]


def form_text():
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<ui version="4.0">', " <class>MainWindow</class>"]
    out.append(window().xml(" "))
    out.append(" <customwidgets>")
    for cls, base, header in CUSTOM:
        out.append("  <customwidget>")
        out.append("   <class>%s</class>" % cls)
        out.append("   <extends>%s</extends>" % base)
        out.append("   <header>%s</header>" % header)
        out.append("  </customwidget>")
    out.append(" </customwidgets>")
    out.append(" <resources/>")
    out.append(" <connections/>")
    out.append("</ui>")
    return "\n".join(out) + "\n"


def main(argv):
    path = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "mainwindow.ui"))
    text = form_text()
    if argv[1:] == ["--check"]:
        try:
            with open(path, encoding="utf-8") as f:
                current = f.read()
        except OSError as e:
            print("%s: %s" % (path, e), file=sys.stderr)
            return 1
        if current == text:
            return 0
        import difflib
        diff = list(difflib.unified_diff(current.splitlines(), text.splitlines(), path, "genmainwindow.py",
                                         lineterm=""))
        print("%s differs from what forms/gen/genmainwindow.py writes (edit the script, not the form, "
              "then run it):" % path, file=sys.stderr)
        print("\n".join(diff[:80]), file=sys.stderr)
        return 1
    if argv[1:]:
        print("usage: genmainwindow.py [--check]", file=sys.stderr)
        return 2
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
