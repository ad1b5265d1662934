"""Small helpers that write Qt Designer (.ui) XML.

A widget, layout or spacer is a plain Python object; str() of the top object
gives the XML. Property values are typed by their Python type:
  str            -> <string>        (Tr/NoTr to choose translation)
  bool           -> <bool>
  int            -> <number>
  float          -> <double>
  Enum(...)      -> <enum>
  Set(...)       -> <set>
  Size(w, h)     -> <size>
  Rect(...)      -> <rect>
  Font(...)      -> <font>
  Pixmap(path)   -> <pixmap>
  Icon(path)     -> <iconset>
  Time(h, m, s)  -> <time>
  SizePolicy(..) -> <sizepolicy>
"""

from xml.sax.saxutils import escape


def _attr(value):
    return escape(value, {'"': "&quot;"})


class NoTr(str):
    """A string property that is not translated."""


class Enum(str):
    pass


class Set(str):
    pass


class Size:
    def __init__(self, w, h):
        self.w, self.h = w, h


class Rect:
    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = x, y, w, h


class Font:
    def __init__(self, size=9, bold=False, italic=False, underline=False, family="Arial"):
        self.size, self.bold, self.italic, self.underline, self.family = size, bold, italic, underline, family


class Pixmap(str):
    pass


class Icon(str):
    pass


class SizePolicy:
    def __init__(self, h, v, hstretch=0, vstretch=0):
        self.h, self.v, self.hstretch, self.vstretch = h, v, hstretch, vstretch


class Time:
    def __init__(self, h, m, s):
        self.h, self.m, self.s = h, m, s


def value_xml(v):
    if isinstance(v, NoTr):
        return '<string notr="true">%s</string>' % escape(v) if v else '<string notr="true"/>'
    if isinstance(v, Enum):
        return "<enum>%s</enum>" % v
    if isinstance(v, Set):
        return "<set>%s</set>" % v
    if isinstance(v, Pixmap):
        return "<pixmap>%s</pixmap>" % escape(v)
    if isinstance(v, Icon):
        return "<iconset><normaloff>%s</normaloff>%s</iconset>" % (escape(v), escape(v))
    if isinstance(v, str):
        return "<string>%s</string>" % escape(v) if v else "<string/>"
    if isinstance(v, bool):
        return "<bool>%s</bool>" % ("true" if v else "false")
    if isinstance(v, int):
        return "<number>%d</number>" % v
    if isinstance(v, float):
        return "<double>%f</double>" % v
    if isinstance(v, Size):
        return "<size><width>%d</width><height>%d</height></size>" % (v.w, v.h)
    if isinstance(v, Rect):
        return "<rect><x>%d</x><y>%d</y><width>%d</width><height>%d</height></rect>" % (v.x, v.y, v.w, v.h)
    if isinstance(v, SizePolicy):
        return ('<sizepolicy hsizetype="%s" vsizetype="%s"><horstretch>%d</horstretch><verstretch>%d</verstretch>'
                '</sizepolicy>' % (v.h, v.v, v.hstretch, v.vstretch))
    if isinstance(v, Time):
        return "<time><hour>%d</hour><minute>%d</minute><second>%d</second></time>" % (v.h, v.m, v.s)
    if isinstance(v, Font):
        s = "<font><family>%s</family><pointsize>%d</pointsize>" % (v.family, v.size)
        if v.bold:
            s += "<weight>75</weight>"
        if v.italic:
            s += "<italic>true</italic>"
        if v.bold:
            s += "<bold>true</bold>"
        if v.underline:
            s += "<underline>true</underline>"
        return s + "</font>"
    raise TypeError("no XML for %r" % (v,))


def props_xml(props, indent):
    out = []
    for name, v in props:
        stdset = ""
        if name.endswith("!"):  # dynamic / non-standard property
            name = name[:-1]
            stdset = ' stdset="0"'
        out.append('%s<property name="%s"%s>%s</property>' % (indent, name, stdset, value_xml(v)))
    return out


class Widget:
    def __init__(self, cls, name, props=(), layout=None, children=(), attributes=()):
        self.cls, self.name = cls, name
        self.props = list(props)
        self.layout = layout
        self.children = list(children)
        self.attributes = list(attributes)

    def xml(self, indent=""):
        out = ['%s<widget class="%s" name="%s">' % (indent, self.cls, _attr(self.name))]
        out += props_xml(self.props, indent + " ")
        for name, v in self.attributes:
            out.append('%s <attribute name="%s">%s</attribute>' % (indent, name, value_xml(v)))
        if self.layout is not None:
            out.append(self.layout.xml(indent + " "))
        for c in self.children:
            out.append(c.xml(indent + " "))
        out.append("%s</widget>" % indent)
        return "\n".join(out)


class Item:
    """A layout item with its cell (grid) or alignment."""

    def __init__(self, obj, row=None, col=None, rowspan=1, colspan=1, alignment=None):
        self.obj, self.row, self.col, self.rowspan, self.colspan, self.alignment = obj, row, col, rowspan, colspan, alignment


class Layout:
    def __init__(self, cls, name, props=(), items=(), stretch=None, margins=None, spacing=None,
                 hspacing=None, vspacing=None, rowstretch=None, columnstretch=None):
        self.cls, self.name = cls, name
        self.props = list(props)
        self.attrs = ""
        if stretch is not None:
            self.attrs += ' stretch="%s"' % stretch
        if rowstretch is not None:
            self.attrs += ' rowstretch="%s"' % rowstretch
        if columnstretch is not None:
            self.attrs += ' columnstretch="%s"' % columnstretch
        if spacing is not None:
            self.props.append(("spacing", spacing))
        if hspacing is not None:
            self.props.append(("horizontalSpacing", hspacing))
        if vspacing is not None:
            self.props.append(("verticalSpacing", vspacing))
        if margins is not None:
            for side, m in zip(("leftMargin", "topMargin", "rightMargin", "bottomMargin"), margins):
                if m is not None:
                    self.props.append((side, m))
        self.items = [i if isinstance(i, Item) else Item(i) for i in items]

    def xml(self, indent=""):
        out = ['%s<layout class="%s" name="%s"%s>' % (indent, self.cls, _attr(self.name), self.attrs)]
        for name, v in self.props:
            stdset = ""
            if name.endswith("!"):
                name = name[:-1]
                stdset = ' stdset="0"'
            out.append('%s <property name="%s"%s>%s</property>' % (indent, name, stdset, value_xml(v)))
        for it in self.items:
            attrs = ""
            if it.row is not None:
                attrs += ' row="%d" column="%d"' % (it.row, it.col)
                if it.rowspan != 1:
                    attrs += ' rowspan="%d"' % it.rowspan
                if it.colspan != 1:
                    attrs += ' colspan="%d"' % it.colspan
            if it.alignment:
                attrs += ' alignment="%s"' % it.alignment
            out.append("%s <item%s>" % (indent, attrs))
            out.append(it.obj.xml(indent + "  "))
            out.append("%s </item>" % indent)
        out.append("%s</layout>" % indent)
        return "\n".join(out)


class Spacer:
    def __init__(self, name, horizontal, w, h, policy=None):
        self.name, self.horizontal, self.w, self.h, self.policy = name, horizontal, w, h, policy

    def xml(self, indent=""):
        out = ['%s<spacer name="%s">' % (indent, self.name)]
        out.append('%s <property name="orientation"><enum>Qt::%s</enum></property>'
                   % (indent, "Horizontal" if self.horizontal else "Vertical"))
        if self.policy:
            out.append('%s <property name="sizeType"><enum>QSizePolicy::%s</enum></property>' % (indent, self.policy))
        out.append('%s <property name="sizeHint" stdset="0"><size><width>%d</width><height>%d</height></size></property>'
                   % (indent, self.w, self.h))
        out.append("%s</spacer>" % indent)
        return "\n".join(out)
