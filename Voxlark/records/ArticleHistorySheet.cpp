/*
 * Loads the attempts on a passage once, in the constructor, and rebuilds what depends on the
 * ticked ones whenever the ticks or the tab change. A row's checkbox calls toggle(), which edits
 * m_picked and calls refresh(); that rewrites the list line, derives m_points through the files()
 * cache and builds the page of the tab in view. The trend page is thrown away and built anew each
 * time, while the comparison widget is kept and handed the new choice. An application-wide event
 * filter, held for the sheet's lifetime, closes the sheet on a press outside it.
 */
#include "records/ArticleHistorySheet.h"

#include "config/RetellMode.h"
#include "records/HistoryText.h"
#include "records/RecordComparison.h"
#include "state/AppState.h"
#include "storage/HistoryStore.h"
#include "widgets/EmptyState.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/PlainToolTip.h"
#include "widgets/Rule.h"
#include "widgets/SegmentedPicker.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QMouseEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

namespace lark {

namespace {

// The series colours: one per series in order, the same for its line and
// its dots.
QColor seriesColor(int i)
{
    // Index 8 starts over with the first colour. The entries carry no alpha, which this QColor
    // constructor ignores, so they come out opaque.
    static const QRgb colors[] = {0x2563EB, 0x16A34A, 0xEA580C, 0x9333EA, 0xDB2777, 0x0891B2, 0xCA8A04, 0x64748B};
    return QColor(colors[i % 8]);
}

// Draws one line per name in order. A name without points still uses up its index, so with three
// names and the second hidden the third keeps colour index 2. The returned view owns the chart and
// has no parent until the caller's layout takes it.
QWidget *chart(const QList<ArticleTrend::Point> &points, std::optional<std::pair<double, double>> fixed,
               const QStringList &order, const QPalette &pal)
{
    auto *c = new QChart;
    c->setAnimationOptions(QChart::NoAnimation);
    c->setBackgroundVisible(false);
    c->setMargins(QMargins(0, 0, 0, 0));
    c->legend()->setAlignment(Qt::AlignBottom);
    c->legend()->setFont(larkMeta());
    c->legend()->setLabelColor(Theme::color(Tone::secondary, pal));
    auto *x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setLabelsFont(larkMeta());
    x->setLabelsColor(Theme::color(Tone::secondary, pal));
    x->setGridLineColor(Theme::color(Ink{Tone::secondary, 0.2}, pal));
    auto *y = new QValueAxis;
    // value_or() evaluates domain() even when fixed is set, so domain() is also called with an
    // empty list once every score series is hidden.
    const auto range = fixed.value_or(ArticleTrend::domain(points));
    y->setRange(range.first, range.second);
    y->setLabelFormat(QStringLiteral("%d"));
    y->setLabelsFont(larkMeta());
    y->setLabelsColor(Theme::color(Tone::secondary, pal));
    y->setGridLineColor(Theme::color(Ink{Tone::secondary, 0.2}, pal));
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);
    QList<qint64> times;
    for (int i = 0; i < order.size(); ++i) {
        auto *s = new QLineSeries;
        s->setName(order[i]);
        for (const ArticleTrend::Point &p : points)
            if (p.series == order[i]) {
                const qint64 ms = p.date.toMSecsSinceEpoch();
                times.append(ms);
                s->append(static_cast<double>(ms), p.value);
            }
        // Not yet added to the chart, the series has no owner and is freed by hand.
        if (s->count() == 0) {
            delete s;
            continue;
        }
        QPen pen(seriesColor(i));
        pen.setWidthF(2);
        s->setPen(pen);
        s->setPointsVisible(true);
        // attachAxis() works only for a series and axes already in the chart, hence the axes first
        // and addSeries() before it.
        c->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
    }
    if (!times.isEmpty()) {
        // Each day named once, under its first attempt: attempts of one day
        // would otherwise repeat its date along the axis.
        const ArticleTrend::TimeAxis axis = ArticleTrend::timeAxis(times);
        x->setRange(static_cast<double>(axis.min), static_cast<double>(axis.max));
        // Set while the axis has no categories yet; later it would have to lie below the first
        // one's end. Each mark is passed as a category's end value because the labels sit on that
        // value, and append() needs unique labels and rising values.
        x->setStartValue(static_cast<double>(axis.min));
        for (const auto &[at, label] : axis.marks)
            x->append(label, static_cast<double>(at));
    }
    auto *view = new QChartView(c);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedHeight(220);
    view->setFrameShape(QFrame::NoFrame);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    view->setObjectName(QStringLiteral("trendChart"));
    return view;
}
// A list row: a click anywhere on it (the date, the facts, the score)
// works its checkbox, as a click on a checkbox's own text does.
class PickRow : public QWidget {
public:
    using QWidget::QWidget;
    void setCheckBox(QCheckBox *check) { m_check = check; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release counts only if the left press began on this row and the pointer is still over
        // it, so dragging off cancels, as with a button. click() emits the checkbox's toggled
        // signal and so reaches toggle().
        const bool click =
            m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        m_pressed = false;
        if (click && m_check && m_check->isEnabled())
            m_check->click();
        event->accept();
    }

private:
    QCheckBox *m_check = nullptr;
    bool m_pressed = false;
};

} // namespace

// ArticleHistoryButton counts with this query too. The order of the result matters: title() takes
// the first entry as the newest, and chosen() reverses the list.
QList<RecordEntry> ArticleHistorySheet::attempts(const AppState &app, ModuleKind module, const QString &articleKey)
{
    const HistoryStore store(app.userURL());
    return module == ModuleKind::diary ? store.diaryRecords(articleKey) : store.records(module, articleKey);
}

ArticleHistorySheet::ArticleHistorySheet(AppState &app, ModuleKind module, QString articleKey, QWidget *parent)
    : QDialog(parent), m_app(app), m_module(module), m_articleKey(std::move(articleKey)), m_userFolder(app.userURL()),
      m_title(new InkLabel(QString(), Ink{}, this)), m_listLine(new InkLabel(QString(), {Tone::secondary}, this)),
      m_rows(nullptr), m_tabs(new SegmentedPicker({QStringLiteral("趋势"), QStringLiteral("对比")}, this)),
      m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("articleHistorySheet"));
    setModal(false);
    setMinimumSize(940, 600);
    m_entries = attempts(app, module, m_articleKey);
    for (const RecordEntry &e : std::as_const(m_entries))
        m_picked << e.meta.id;
    setWindowTitle(title());

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    m_title->setFont(larkTitle3Bold());
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(title());
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    // One line beside the tabs; a long title ends in "…".
    m_title->setMaxLines(1);
    setPlainToolTip(m_title, title());
    // Ignored lets the title give up width instead of pushing the tabs away. A new QSizePolicy has
    // height-for-width off, so it is switched on by hand.
    QSizePolicy titlePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titlePolicy.setHeightForWidth(true);
    m_title->setSizePolicy(titlePolicy);
    header->addWidget(m_title, 1);
    m_tabs->setFixedWidth(200);
    m_tabs->setObjectName(QStringLiteral("sheetTabs"));
    header->addWidget(m_tabs);
    header->addStretch(1);
    auto *close = new QToolButton(this);
    close->setIcon(Icons::icon(QStringLiteral("xmark")));
    close->setToolTip(QStringLiteral("关闭"));
    close->setAutoRaise(true);
    close->setObjectName(QStringLiteral("closeSheet"));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    v->addLayout(header);
    v->addWidget(plainRule(Qt::Horizontal, this));

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    auto *list = new QWidget(this);
    list->setFixedWidth(240);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    m_listLine->setParent(list);
    m_listLine->setFont(larkMeta());
    m_listLine->setContentsMargins(12, 12, 12, 12);
    m_listLine->setObjectName(QStringLiteral("listLine"));
    listLayout->addWidget(m_listLine);
    auto *scroll = new QScrollArea(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *rows = new QWidget;
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(8, 0, 8, 8);
    m_rows->setSpacing(2);
    scroll->setWidget(rows);
    listLayout->addWidget(scroll, 1);
    body->addWidget(list);
    body->addWidget(plainRule(Qt::Vertical, this));
    body->addWidget(m_pages, 1);
    v->addLayout(body, 1);

    connect(m_tabs, &SegmentedPicker::chosen, this, [this](int i) { setTab(i == 1 ? Tab::compare : Tab::trend); });
    // Escape closes through QDialog::reject.
    qApp->installEventFilter(this);
    rebuildList();
    refresh();
}

ArticleHistorySheet::~ArticleHistorySheet()
{
    // Taken off first, so that no application event is filtered through the sheet while its
    // members and children are torn down.
    qApp->removeEventFilter(this);
}

QString ArticleHistorySheet::title() const
{
    if (m_entries.isEmpty())
        return {};
    const RecordMeta &newest = m_entries.first().meta;
    return newest.source ? newest.source->title : newest.compareTitle();
}

QString ArticleHistorySheet::listLine() const
{
    return QStringLiteral("勾选要对比的记录（%1/%2）").arg(m_picked.size()).arg(m_entries.size());
}

QList<RecordEntry> ArticleHistorySheet::chosen() const
{
    QList<RecordEntry> out;
    // Walking backwards turns newest first into oldest first, whatever order the boxes were ticked
    // in: entries C, B, A with C and A picked give A, C.
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
        if (m_picked.contains(it->meta.id))
            out.append(*it);
    return out;
}

// Expects an id to be switched on only when it is not picked yet: append() does not look for
// duplicates, and listLine() would count them. The checkbox keeps to this, since toggled fires
// only on a change.
void ArticleHistorySheet::toggle(const QString &id, bool on)
{
    if (on)
        m_picked.append(id);
    else
        m_picked.removeAll(id);
    refresh();
}

// m_tab has to be set before refresh(), which picks the page by it. setCurrent() is silent, so the
// picker does not call back into this method.
void ArticleHistorySheet::setTab(Tab tab)
{
    m_tab = tab;
    m_tabs->setCurrent(tab == Tab::compare ? 1 : 0);
    refresh();
}

// Hiding a series leaves m_points as they are, so the trend page alone is rebuilt, without a full
// refresh().
void ArticleHistorySheet::setSeriesHidden(const QString &series, bool hidden)
{
    if (hidden)
        m_hidden.insert(series);
    else
        m_hidden.remove(series);
    rebuildTrend();
}

RecordMetrics::Files ArticleHistorySheet::files(const RecordEntry &entry)
{
    auto it = m_files.find(entry.meta.id);
    if (it == m_files.end())
        it = m_files.insert(entry.meta.id, RecordMetrics::Files::load(entry, m_userFolder));
    return *it;
}

void ArticleHistorySheet::rebuildList()
{
    for (const RecordEntry &e : std::as_const(m_entries)) {
        auto *row = new PickRow;
        row->setObjectName(QStringLiteral("row:") + e.meta.id);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(4, 4, 4, 4);
        auto *check = new QCheckBox(row);
        row->setCheckBox(check);
        // The constructor has picked every attempt, so each box starts checked. This comes before
        // the connect below, or toggle() would append each id a second time.
        check->setChecked(true);
        check->setObjectName(QStringLiteral("pick:") + e.meta.id);
        h->addWidget(check, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new QLabel(HistoryText::compareDate(e.meta.date), row));
        QStringList parts;
        if (e.meta.retellMode)
            parts << retellMode::title(*e.meta.retellMode);
        const QString secs = HistoryText::seconds(e.meta.durationSeconds);
        if (!secs.isEmpty())
            parts << secs;
        auto *sub = new InkLabel(parts.join(QStringLiteral(" · ")), {Tone::secondary}, row);
        sub->setFont(larkMeta());
        texts->addWidget(sub);
        h->addLayout(texts);
        h->addStretch(1);
        if (e.meta.totalScore) {
            auto *score = new InkLabel(HistoryText::truncatedScore(*e.meta.totalScore),
                                       scoreColor(*e.meta.totalScore).ink(), row);
            QFont bold = larkBody();
            bold.setBold(true);
            score->setFont(bold);
            h->addWidget(score);
        }
        const QString id = e.meta.id;
        connect(check, &QCheckBox::toggled, this, [this, id](bool on) { toggle(id, on); });
        m_rows->addWidget(row);
    }
    m_rows->addStretch(1);
}

void ArticleHistorySheet::refresh()
{
    m_listLine->setText(listLine());
    // The points are kept current in both tabs, since points() gives them out. The page not in
    // view goes stale and is caught up when setTab() calls refresh().
    m_points = ArticleTrend::points(m_entries, m_picked, [this](const RecordEntry &e) { return files(e); });
    // Only the tab on screen is built; the comparison's columns are costly.
    if (m_tab == Tab::trend)
        rebuildTrend();
    else
        rebuildComparison();
}

void ArticleHistorySheet::rebuildTrend()
{
    // The call may come from a series checkbox on this very page, whose toggled signal is still
    // being delivered. deleteLater() keeps the page alive until control is back in the event loop;
    // a plain delete would destroy the sender.
    if (m_trendPage) {
        m_pages->removeWidget(m_trendPage);
        m_trendPage->hide();
        m_trendPage->deleteLater();
    }
    if (m_picked.size() < 2) {
        auto *empty = new EmptyState(QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("至少勾选 2 条记录"));
        empty->setQuiet();
        m_trendPage = empty;
    } else {
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        auto *content = new QWidget;
        auto *col = new QVBoxLayout(content);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(20);

        auto *scoreHead = new QLabel(ArticleTrend::groupTitle(ArticleTrend::Group::score), content);
        scoreHead->setFont(larkHeading());
        col->addWidget(scoreHead);
        // Taken from all points, not just the visible ones, so a hidden series keeps its checkbox
        // and can be switched on again.
        const QStringList series = ArticleTrend::scoreSeries(m_points);
        auto *toggles = new QHBoxLayout;
        for (const QString &name : series) {
            auto *box = new QCheckBox(name, content);
            box->setObjectName(QStringLiteral("series:") + name);
            // Checked before connecting; otherwise a visible series would trigger another rebuild
            // while this one is running.
            box->setChecked(!m_hidden.contains(name));
            connect(box, &QCheckBox::toggled, this, [this, name](bool on) { setSeriesHidden(name, !on); });
            toggles->addWidget(box);
        }
        toggles->addStretch(1);
        col->addLayout(toggles);
        QList<ArticleTrend::Point> scores;
        for (const ArticleTrend::Point &p : std::as_const(m_points))
            if (p.group == ArticleTrend::Group::score && !m_hidden.contains(p.series))
                scores.append(p);
        // The full series list goes in although hidden ones have no points in scores, which keeps
        // each line's colour fixed. The fixed range keeps the scale still while ticks change.
        QWidget *scoreChart = chart(scores, std::make_pair(0.0, 100.0), series, palette());
        scoreChart->setObjectName(QStringLiteral("chart:分数"));
        col->addWidget(scoreChart);
        for (ArticleTrend::Group g : {ArticleTrend::Group::speed, ArticleTrend::Group::filler}) {
            QList<ArticleTrend::Point> group;
            for (const ArticleTrend::Point &p : std::as_const(m_points))
                if (p.group == g)
                    group.append(p);
            if (group.isEmpty())
                continue;
            auto *head = new QLabel(ArticleTrend::groupTitle(g), content);
            head->setFont(larkHeading());
            col->addWidget(head);
            // The group is drawn as a single line named after its first point, so a point with
            // another series name would be left out. With no fixed range the axis follows
            // domain().
            QWidget *c = chart(group, std::nullopt, {group.first().series}, palette());
            c->setObjectName(QStringLiteral("chart:") + ArticleTrend::groupTitle(g));
            col->addWidget(c);
        }
        col->addStretch(1);
        scroll->setWidget(content);
        m_trendPage = scroll;
    }
    m_trendPage->setObjectName(m_trendPage->objectName().isEmpty() ? QStringLiteral("trendPage")
                                                                   : m_trendPage->objectName());
    m_pages->addWidget(m_trendPage);
    // setSeriesHidden() can be called while the comparison is in view, and that must not switch
    // pages.
    if (m_tab == Tab::trend)
        m_pages->setCurrentWidget(m_trendPage);
}

void ArticleHistorySheet::rebuildComparison()
{
    const QList<RecordEntry> picked = chosen();
    if (picked.isEmpty()) {
        if (m_comparePage && m_comparePage != m_comparison) {
            m_pages->setCurrentWidget(m_comparePage);
            return;
        }
        auto *empty = new EmptyState(QStringLiteral("checklist"), QStringLiteral("勾选左边的记录"));
        empty->setQuiet();
        m_comparePage = empty;
        m_pages->addWidget(m_comparePage);
        m_pages->setCurrentWidget(m_comparePage);
        return;
    }
    // Created at the first non-empty choice, so comparison() is null until then.
    if (!m_comparison) {
        m_comparison = new RecordComparison(m_userFolder);
        m_pages->addWidget(m_comparison);
    }
    m_comparison->setChosen(picked);
    m_comparePage = m_comparison;
    m_pages->setCurrentWidget(m_comparison);
}

bool ArticleHistorySheet::eventFilter(QObject *watched, QEvent *event)
{
    // Only a press on a visible sheet's surroundings counts. The history button opens the sheet on
    // clicked, which comes with the release, so the press that led to it is already past.
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The application filter also sees the press on its way through the native window object,
        // which is not a QWidget; widget is null then and the event is passed over.
        auto *widget = qobject_cast<QWidget *>(watched);
        if ((mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) && widget) {
            // Inside: this sheet's window or a window (popup, tooltip) that
            // hangs off it.
            QWidget *w = widget->window();
            bool inside = false;
            while (w) {
                if (w == this) {
                    inside = true;
                    break;
                }
                // From a popup the walk goes to its parent's window and so on up to this sheet.
                // The window the sheet was opened from is its parent, not its child, so a walk
                // from there does not meet the sheet.
                w = w->parentWidget() ? w->parentWidget()->window() : nullptr;
            }
            // Queued, so the press finishes its delivery before the sheet closes; Qt drops the
            // call if the sheet is gone by then.
            if (!inside)
                QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        }
    }
    return false; // the click always goes on to its target
}

} // namespace lark
