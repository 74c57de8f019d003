/*
 * Builds tab-page widgets at positions given in dialog units, turning them into pixels from the
 * page's font. Each placement is recorded so relayout can redo it when that font changes.
 * PageLayout is a QObject child of the page and filters events of the page and of every field it
 * creates: a font change triggers relayout, and a tool-tip event on a field shows its whole text
 * only when it overflows. DropDownList wraps QComboBox with optional case-insensitive sorted
 * insertion and signal-blocked selection changes, so filling a list never calls a page's change
 * handler.
 */
#include "PageLayout.h"

#include <QCheckBox>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>
#include <QWidget>

namespace korvane::pages {

namespace {
// Texts from the reader are shown whole, however long.
constexpr int FieldMaxLength = 1 << 24;
} // namespace

// The object name is the decimal id, e.g. 1228 becomes "1228".
QString controlName(int id) {
    return QString::number(id);
}

QString toQString(std::string_view text) {
    // The explicit size converts the whole view, which need not be null-terminated.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QStringList listEntries(std::span<const std::string_view> texts) {
    QStringList list;
    for (const std::string_view text : texts) {
        list << toQString(text);
    }
    return list;
}

DropDownList::DropDownList(QWidget* parent, bool sorted) : QComboBox(parent), m_sorted(sorted) {
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
}

int DropDownList::addEntry(const QString& text) {
    int position = count();
    // Sorted lists insert after every entry that compares less or equal without case, so equal
    // names keep their insertion order; e.g. "Des" into "AES", "None" lands at position 1.
    if (m_sorted) {
        position = 0;
        while (position < count() &&
               QString::compare(itemText(position), text, Qt::CaseInsensitive) <= 0) {
            ++position;
        }
    }
    // The selection is taken before inserting, since inserting into an empty combo box selects the
    // new entry.
    const int selected = currentIndex();
    const QSignalBlocker blocker(this);
    insertItem(position, text);
    // Inserting into an empty list selects the new entry; a list box does not.
    if (selected < 0) {
        setCurrentIndex(-1);
    }
    return position;
}

void DropDownList::removeEntries() {
    const QSignalBlocker blocker(this);
    clear();
    // After clear, -1 is set so the list has no selection.
    setCurrentIndex(-1);
}

void DropDownList::selectPosition(int position) {
    const QSignalBlocker blocker(this);
    // A position out of range, e.g. 5 in a three-entry list, clears the selection instead of
    // keeping the old one.
    setCurrentIndex(position >= 0 && position < count() ? position : -1);
}

PageLayout::PageLayout(QWidget* page) : QObject(page), m_page(page) {
    // Watching the page lets a FontChange event trigger relayout.
    m_page->installEventFilter(this);
}

ui::DialogUnits PageLayout::units() const {
    return ui::DialogUnits(m_page->font());
}

void PageLayout::setPageSize(int width, int height) {
    m_pageSize = QSize(width, height);
    // The size is kept in units so relayout can convert it again for a new font.
    m_page->resize(units().size(width, height));
}

void PageLayout::placeWidget(QWidget* widget, const QRect& du) {
    // Recorded in units so relayout can place the widget again for a new font.
    m_placed.push_back({widget, du});
    widget->setGeometry(units().rect(du.x(), du.y(), du.width(), du.height()));
}

QLabel* PageLayout::label(const QString& text, const QRect& du) {
    auto* label = new QLabel(text, m_page);
    // Plain text, so a label is never read as rich text.
    label->setTextFormat(Qt::PlainText);
    return place(label, du);
}

QLineEdit* PageLayout::field(int id, const QRect& du, bool editable) {
    auto* edit = new QLineEdit(m_page);
    edit->setObjectName(controlName(id));
    // QLineEdit's default limit of 32767 characters would cut a longer text when it is set.
    edit->setMaxLength(FieldMaxLength);
    edit->setReadOnly(!editable);
    // Each field is watched so it can get the overflow tool tip.
    edit->installEventFilter(this);
    return place(edit, du);
}

QLineEdit* PageLayout::labelledField(int id, const QString& text, const Column& column, int y,
                                     bool editable) {
    QLineEdit* edit = field(id, QRect(column.fieldX, y, column.fieldWidth, FieldHeight), editable);
    // Labels sit two units below the field's top, as text inside a field does.
    label(text, QRect(column.labelX, y + 2, column.labelWidth, LabelHeight))->setBuddy(edit);
    return edit;
}

QCheckBox* PageLayout::checkBox(int id, const QString& text, const QRect& du, bool enabled) {
    auto* box = new QCheckBox(text, m_page);
    box->setObjectName(controlName(id));
    box->setEnabled(enabled);
    return place(box, du);
}

QCheckBox* PageLayout::checkBoxLabelRight(int id, const QString& text, const QRect& du,
                                          int labelWidth, bool enabled) {
    QCheckBox* box = checkBox(id, QString(), du, enabled);
    QLabel* side =
        label(text, QRect(du.x() + du.width() + 2, du.y() + (du.height() - LabelHeight) / 2,
                          labelWidth, LabelHeight));
    side->setBuddy(box);
    return box;
}

DropDownList* PageLayout::dropDownList(int id, const QRect& du, const QStringList& entries,
                                       bool sorted) {
    auto* list = new DropDownList(m_page, sorted);
    list->setObjectName(controlName(id));
    for (const QString& entry : entries) {
        list->addEntry(entry);
    }
    return place(list, du);
}

DropDownList* PageLayout::labelledList(int id, const QString& text, const Column& column, int y,
                                       const QStringList& entries, bool sorted) {
    DropDownList* list =
        dropDownList(id, QRect(column.fieldX, y, column.fieldWidth, ListHeight), entries, sorted);
    label(text, QRect(column.labelX, y + 2, column.labelWidth, LabelHeight))->setBuddy(list);
    return list;
}

QPushButton* PageLayout::button(int id, const QString& caption, const QRect& du) {
    auto* push = new QPushButton(caption, m_page);
    push->setObjectName(controlName(id));
    // Enter on a page does nothing: no button is ever the default.
    push->setAutoDefault(false);
    push->setDefault(false);
    return place(push, du);
}

void PageLayout::relayout() {
    const ui::DialogUnits du = units();
    // The page is resized only if setPageSize gave it a size.
    if (m_pageSize.isValid()) {
        m_page->resize(du.size(m_pageSize.width(), m_pageSize.height()));
    }
    for (const Placed& placed : m_placed) {
        // Entries whose widget tests null are skipped.
        if (placed.widget) {
            placed.widget->setGeometry(
                du.rect(placed.du.x(), placed.du.y(), placed.du.width(), placed.du.height()));
        }
    }
}

void PageLayout::growWithWindow(std::initializer_list<QWidget*> widgets) {
    for (QWidget* widget : widgets)
        widget->setProperty(kGrowsWithWindow, true);
}

bool PageLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_page && event->type() == QEvent::FontChange) {
        relayout();
    }
    // A value wider than its field (a long description, a track) is read whole
    // on hover; one that fits needs no tip.
    if (event->type() == QEvent::ToolTip) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            const QString text = edit->displayText();
            const int room = edit->contentsRect().width() - 8; // the frame's text margins
            if (edit->fontMetrics().horizontalAdvance(text) > room)
                // Escaped: a value is never taken for mark-up.
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(),
                                   QStringLiteral("<qt>%1</qt>").arg(text.toHtmlEscaped()), edit);
            else
                QToolTip::hideText();
            // Every line edit's tool-tip event is consumed here, so Qt's default tool-tip handling
            // never runs for a field.
            return true;
        }
    }
    // Other events, and tool tips on widgets other than line edits, go on to the default filter.
    return QObject::eventFilter(watched, event);
}

} // namespace korvane::pages
