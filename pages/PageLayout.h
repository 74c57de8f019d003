#pragma once
// Builds a tab page the way dialog templates do: every control at a fixed
// position and size in dialog units of the page's font, named by its control
// identifier (decimal objectName), each field's label its buddy. When the page
// font changes, every placed control is moved to its new pixel rectangle.

#include "DialogUnits.h"

#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace korvane::pages {

// The property that marks a field whose right edge follows a wider window
// (long descriptions, tracks); the window that hosts the pages applies it.
inline constexpr const char* kGrowsWithWindow = "growsWithWindow";

// The object name a control with this identifier carries: "1013".
QString controlName(int id);

// UTF-8 text as a QString; a list's entries from a table of texts.
QString toQString(std::string_view text);
QStringList listEntries(std::span<const std::string_view> texts);

// A drop-down list (no edit part). With sorting on, addEntry keeps the entries
// in case-insensitive alphabetical order, as a sorted list box does. A list
// starts, and may be left, with no entry selected (index -1).
class DropDownList : public QComboBox {
public:
    explicit DropDownList(QWidget* parent, bool sorted = false);
    bool sorted() const { return m_sorted; }
    // Adds one entry and returns its position; never changes the selection.
    int addEntry(const QString& text);
    // Removes every entry, leaving no selection.
    void removeEntries();
    // Selects the entry at position, or nothing when position is out of range.
    void selectPosition(int position);

private:
    bool m_sorted;
};

// Where a column of labelled fields stands: labels at labelX, fields at fieldX.
struct Column {
    int labelX = 0;
    int labelWidth = 0;
    int fieldX = 0;
    int fieldWidth = 0;
};

class PageLayout : public QObject {
public:
    // Standard heights in dialog units.
    static constexpr int LabelHeight = 8;
    static constexpr int FieldHeight = 12;
    static constexpr int CheckBoxHeight = 10;
    static constexpr int ButtonHeight = 14;
    static constexpr int ListHeight = 12;

    // page: the widget the controls are placed on (also this object's parent).
    explicit PageLayout(QWidget* page);

    QWidget* page() const { return m_page; }
    ui::DialogUnits units() const;

    // Sizes the page to its template size in dialog units; the host may still
    // move and resize it into the tab.
    void setPageSize(int width, int height);

    // Places any widget (already a child of the page) at a rectangle in dialog units.
    template <class W> W* place(W* widget, const QRect& du) {
        placeWidget(widget, du);
        return widget;
    }

    QLabel* label(const QString& text, const QRect& du);
    // A single-line edit field; read-only unless editable is true.
    QLineEdit* field(int id, const QRect& du, bool editable = false);
    // Label and field on one row of a column; the label is the field's buddy.
    QLineEdit* labelledField(int id, const QString& text, const Column& column, int y,
                             bool editable = false);
    // A check box with its own text.
    QCheckBox* checkBox(int id, const QString& text, const QRect& du, bool enabled = true);
    // A check box without text and a separate label right of it (the buddy);
    // du is the box's rectangle, labelWidth the label's width.
    QCheckBox* checkBoxLabelRight(int id, const QString& text, const QRect& du, int labelWidth,
                                  bool enabled = true);
    // A drop-down list; du's height is the field's height on the page.
    DropDownList* dropDownList(int id, const QRect& du, const QStringList& entries = {},
                               bool sorted = false);
    // Label and drop-down list on one row of a column.
    DropDownList* labelledList(int id, const QString& text, const Column& column, int y,
                               const QStringList& entries = {}, bool sorted = false);
    QPushButton* button(int id, const QString& caption, const QRect& du);

    // Marks widgets whose right edge follows the window (kGrowsWithWindow).
    static void growWithWindow(std::initializer_list<QWidget*> widgets);

    // Lays every placed control out again from the page's current font.
    void relayout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placed {
        QPointer<QWidget> widget;
        QRect du;
    };
    void placeWidget(QWidget* widget, const QRect& du);

    QWidget* m_page;
    QSize m_pageSize;
    std::vector<Placed> m_placed;
};

} // namespace korvane::pages
