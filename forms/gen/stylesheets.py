"""Style sheets of the main window's form."""

BLUE = ("qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0.643, "
        "stop:0 rgba(0, 108, 177, 255), stop:1 rgba(42, 147, 207, 255))")
BLUE_HOVER = ("qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0.643, "
              "stop:0 rgba(0, 131, 215, 255), stop:1 rgba(42, 175, 251, 255))")
PRESSED = ("qradialgradient(spread:pad, cx:0.3, cy:-0.4, radius:1.35, fx:0.3, fy:-0.4, "
           "stop:0 #fff, stop:1 #bbb)")
DISABLED_RADIAL = ("qradialgradient(spread:pad, cx:0.3, cy:-0.4, radius:1.35, fx:0.3, fy:-0.4, "
                   "stop:0 #7c7c7c, stop:1 #595959)")
GREY = "qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 #c0c0c0, stop:1 #787878)"
DARK = "qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 #787878, stop:1 #000000)"


def _menu_gradient(start):
    return ("qlineargradient(spread:pad, x1:0, y1:1, x2:0, y2:0.256, "
            "stop:0 %s, stop:0.99435 rgba(255, 255, 255, 255))" % start)


def _groove(start):
    return "qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 %s, stop:1 #c0c0c0)" % start


GREEN_GROOVE = _groove("rgb(167, 255, 135)")
YELLOW_GROOVE = _groove("rgb(255, 248, 152)")
RED_GROOVE = _groove("rgba(255, 105, 105, 255)")

LIVE_DISABLED = [
    "#mainFrameTopDisplay",
    "#labelTopDisplayFilter", "#labelBottomLeftDisplayFilter", "#labelBottomRightDisplayFilter",
    "#labelTopLeq", "#labelBottomLeftLeq", "#labelBottomRightLeq",
    "#lcdNumberTopDisplay", "#lcdNumberBottomLeftDisplay", "#lcdNumberBottomRightDisplay",
    "#lcdDisplayTopLeq", "#lcdDisplayBottomLeftLeq", "#lcdDisplayBottomRightLeq",
    "#labelTopLeqSec", "#labelTopLeqMin", "#labelBottomLeftLeqSec", "#labelBottomLeftLeqMin",
    "#labelBottomRightLeqSec", "#labelBottomRightLeqMin",
]


def _disabled_readouts():
    return ",\n".join(s + ":disabled" for s in LIVE_DISABLED) + " {\n  color: #595959;\n}\n"


# The window's push-button rules hold inside its central widget only: the
# dialogs the window opens are its children too and keep the plain style.
WINDOW = """#centralwidget QPushButton {
  color: white;
  font: bold 9pt "Arial";
  border: none;
  border-radius: 0px;
  height: 8ex;
  background-color: %(blue)s;
}
#centralwidget QPushButton:hover {
  background-color: %(hover)s;
}
#centralwidget QPushButton:pressed {
  background-color: %(pressed)s;
}
#centralwidget QPushButton:disabled {
  background-color: %(disabled)s;
}
PushbuttonMenu {
  padding-left: 20px;
  padding-right: 20px;
}
%(readouts)s""" % dict(blue=BLUE, hover=BLUE_HOVER, pressed=PRESSED, disabled=DISABLED_RADIAL,
                       readouts=_disabled_readouts())

MENU_STACK = """QRadioButton {
  color: #333333;
  font: bold 9pt "Arial";
  height: 8ex;
  background-color: #ffffff;
}
QRadioButton::indicator {
  width: 9px;
  height: 10px;
  border-radius: 0px;
  margin-left: 10px;
}
QRadioButton::indicator:checked {
  image: url(:/images/subbullet.png);
}
QRadioButton:checked {
  background-color: %(checked)s;
}
QPushButton {
  color: #333333;
  font: bold 9pt "Arial";
  height: 8ex;
  border: none;
  background-color: %(button)s;
}
QRadioButton:hover,
QPushButton:hover {
  background-color: %(hover)s;
}
QPushButton:pressed {
  background-color: %(pressed)s;
}
QLabel {
  color: #333333;
  font: bold 12pt "Arial";
  background-color: %(checked)s;
}
""" % dict(checked=_menu_gradient("rgba(200, 200, 200, 252)"), hover=_menu_gradient("rgba(220, 220, 220, 252)"),
           button=_menu_gradient("rgba(240, 240, 240, 250)"), pressed=_menu_gradient("rgba(200, 200, 200, 250)"))


def _ids(fmt, numbers):
    return ",\n".join(fmt % n for n in numbers)


CONTENT_STACK = """QGroupBox {
  border: 2px solid #a0a0a0;
  border-radius: 20px;
  padding: 5px;
  font: bold 12pt "Arial";
  color: #787878;
  background-color: #f7f7f7;
}
QGroupBox::title {
  subcontrol-origin: margin;
  subcontrol-position: top left;
  left: 15px;
  top: 10px;
  padding: 0px 5px 0px 5px;
}
QLabel,
QCheckBox {
  color: #555555;
  font: 9pt "Arial";
  border: none;
  text-decoration: none;
}
QComboBox,
QDateEdit {
  color: black;
  border: 1px solid #7a7a7a;
  border-radius: 0px;
  font: 9pt "Arial";
  background-color: white;
  padding-left: 4px;
  padding-right: 4px;
  min-height: 1.2em;
  selection-background-color: rgba(0, 108, 177, 255);
}
QComboBox:disabled,
QDateEdit:disabled {
  color: #787878;
  background-color: %(grey)s;
}
QComboBox:hover,
QDateEdit:hover {
  border: 1px solid rgba(0, 108, 177, 255);
}
QComboBox::drop-down,
QDateEdit::drop-down {
  subcontrol-origin: padding;
  subcontrol-position: top right;
  width: 20px;
  border: none;
}
QComboBox::down-arrow,
QDateEdit::down-arrow {
  image: url(:/images/down-arrow.png);
  width: 10px;
  height: 10px;
}
QComboBox::down-arrow:disabled,
QDateEdit::down-arrow:disabled {
  image: none;
}
QComboBox QAbstractItemView {
  selection-background-color: rgba(0, 108, 177, 255);
  selection-color: white;
}
QPushButton {
  color: white;
  font: bold 9pt "Arial";
  border: none;
  border-radius: 0px;
  height: 8ex;
  padding-left: 10px;
  padding-right: 10px;
  background-color: %(blue)s;
}
QPushButton:hover {
  background-color: %(hover)s;
}
QPushButton:pressed {
  background-color: %(pressed)s;
}
QPushButton:disabled {
  background-color: %(grey)s;
}
QTimeEdit {
  color: black;
  border: 1px solid #7a7a7a;
  background-color: white;
  font: bold italic 9pt "Arial";
}
QTimeEdit:disabled {
  background-color: %(grey)s;
}
QLineEdit,
QProgressBar {
  color: black;
  border: 1px solid #7a7a7a;
  border-radius: 0px;
  background-color: white;
  font: 9pt "Arial";
}
QLineEdit:read-only {
  color: #7a7a7a;
  background-color: #f7f7f7;
}
QSpinBox {
  color: black;
  border: 1px solid #7a7a7a;
  border-top: none;
  background-color: white;
  font-weight: normal;
}
QSpinBox:disabled {
  background-color: %(grey)s;
}
QSpinBox::up-button,
QTimeEdit::up-button {
  subcontrol-origin: border;
  subcontrol-position: top right;
  width: 16px;
  border-left: 1px solid #7a7a7a;
  background-color: #f0f0f0;
}
QSpinBox::down-button,
QTimeEdit::down-button {
  subcontrol-origin: border;
  subcontrol-position: bottom right;
  width: 16px;
  border-left: 1px solid #7a7a7a;
  background-color: #f0f0f0;
}
QSpinBox::up-button:hover,
QSpinBox::down-button:hover,
QTimeEdit::up-button:hover,
QTimeEdit::down-button:hover {
  background-color: #dcdcdc;
}
QSpinBox::up-arrow,
QTimeEdit::up-arrow {
  image: url(:/images/up-arrow.png);
  width: 8px;
  height: 8px;
}
QSpinBox::down-arrow,
QTimeEdit::down-arrow {
  image: url(:/images/down-arrow.png);
  width: 8px;
  height: 8px;
}
QSpinBox::up-button:disabled,
QSpinBox::down-button:disabled,
QTimeEdit::up-button:disabled,
QTimeEdit::down-button:disabled {
  background-color: transparent;
}
#scrollAreaCalibration,
#scrollAreaWidgetCalibration,
#scrollAreaInformation,
#scrollAreaWidgetInformation {
  background-color: transparent;
}
QSlider {
  border: 1px solid #7a7a7a;
  border-radius: 7px;
}
QSlider::groove:horizontal {
  border: 7px solid #7a7a7a;
  border-radius: 7px;
}
QSlider::handle {
  background-color: black;
  border: 3px solid #7a7a7a;
  width: 5px;
  margin: -10px 0px;
  border-radius: 3px;
}
QSlider::add-page,
QSlider::sub-page {
  background-color: %(yellow)s;
  border-radius: 6px;
}
QSlider::add-page:disabled,
QSlider::sub-page:disabled {
  background-color: %(grey)s;
}
%(grye_sub)s {
  background-color: %(green)s;
  border-radius: 6px;
}
%(grye_add)s,
%(yerd_sub)s {
  background-color: %(yellow)s;
  border-radius: 6px;
}
%(yerd_add)s {
  background-color: %(red)s;
  border-radius: 6px;
}
clsEqSlider:hover {
  background-color: %(hover)s;
}
#mainFrameTopDisplay,
#mainFrameBottomLeftDisplay,
#mainFrameBottomRightDisplay {
  border-radius: 10px;
  border: 3px solid #a0a0a0;
  background-color: %(dark)s;
}
#lcdNumberTopDisplay,
#lcdNumberBottomLeftDisplay,
#lcdNumberBottomRightDisplay,
#lcdDisplayTopLeq,
#lcdDisplayBottomLeftLeq,
#lcdDisplayBottomRightLeq {
  color: black;
}
#labelTopDisplayFilter {
  color: black;
  font: bold 90pt "Arial";
}
#labelTopLeq {
  color: black;
  font: bold 36pt "Arial";
}
#labelTopLeqMin,
#labelTopLeqSec {
  color: black;
  font: bold 20pt "Arial";
}
#labelBottomLeftDisplayFilter,
#labelBottomRightDisplayFilter {
  color: black;
  font: bold 36pt "Arial";
}
#labelBottomLeftLeq,
#labelBottomRightLeq {
  color: black;
  font: bold 18pt "Arial";
}
#labelBottomLeftLeqSec,
#labelBottomLeftLeqMin,
#labelBottomRightLeqSec,
#labelBottomRightLeqMin {
  color: black;
  font: bold 14pt "Arial";
}
#progressBarVu {
  height: 30px;
  border-radius: 10px;
  border: 3px solid #a0a0a0;
  background-color: %(dark)s;
}
#progressBarVu::chunk {
  background-color: black;
  width: 20px;
  height: 20px;
  border-radius: 10px;
  margin: 5px;
}
#progressBarVu::chunk:disabled {
  background-color: #595959;
}
%(readouts)s#progressBarFirmwareUpdate::chunk {
  background-color: %(blue)s;
  border-radius: 2px;
}
#pageFirmware QPushButton {
  height: 4ex;
}
#label_3 {
  padding-left: 60px;
  padding-right: 30px;
}
""" % dict(grey=GREY, blue=BLUE, hover=BLUE_HOVER, pressed=PRESSED, yellow=YELLOW_GROOVE, green=GREEN_GROOVE,
           red=RED_GROOVE, dark=DARK, readouts=_disabled_readouts(),
           grye_sub=_ids("#horizontalSliderGrYe_%d::sub-page:enabled", range(1, 5)),
           grye_add=_ids("#horizontalSliderGrYe_%d::add-page:enabled", range(1, 5)),
           yerd_sub=_ids("#horizontalSliderYeRd_%d::sub-page:enabled", range(1, 5)),
           yerd_add=_ids("#horizontalSliderYeRd_%d::add-page:enabled", range(1, 5)))

TIMESLOTS_GROUP = """QSpinBox {
  border: 1px solid #7a7a7a;
}
"""

NETWORK_GROUP = """QLineEdit:disabled {
  color: #787878;
  background-color: #f7f7f7;
}
QLineEdit:enabled {
  color: black;
  background-color: white;
}
"""

CONNECT_STATE = """QLabel:enabled {
  background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 limegreen, stop:1 rgb(150, 255, 144));
  border-radius: 10px;
}
QLabel:disabled {
  background-color: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 red, stop:1 orangered);
  border-radius: 10px;
}
"""

CONNECT_TEXT = """QLabel {
  color: white;
  font: bold 9pt "Arial";
  border: 2px solid white;
  border-radius: 6px;
}
"""

RESULT_TEXT = """QLabel {
  color: darkred;
  font: bold 10pt "Arial";
  border: 2px solid darkred;
  border-radius: 6px;
}
"""
