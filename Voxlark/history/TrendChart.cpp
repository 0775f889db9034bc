/*
 * Draws a month's scores per module as lines with dots, above a row of monthly means. setData() is
 * the way in: it throws away the old body, has points() reduce the records to one mean per module
 * and day, and builds either a hint or the chart with its legend row. legend() makes the texts
 * from the same points, in allCases() order, and setData() walks the modules in that order to pair
 * each text with its symbol.
 */
#include "history/TrendChart.h"

#include "records/HistoryText.h"
#include "widgets/Icons.h"
#include "widgets/InkLabel.h"
#include "widgets/ScoreText.h"
#include "widgets/Theme.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace lark {

namespace {

QScatterSeries::MarkerShape shapeOf(ModuleKind m)
{
    switch (m) {
    case ModuleKind::readAloud: return QScatterSeries::MarkerShapeCircle;
    case ModuleKind::retell: return QScatterSeries::MarkerShapeRectangle;
    // Leaves the switch for the return below, which also answers for a value outside the
    // enumerators.
    case ModuleKind::diary: break;
    }
    return QScatterSeries::MarkerShapeTriangle;
}
// The module's symbol in the module's colour, drawn afresh for each look.
class ModuleMark : public QWidget {
public:
    ModuleMark(ModuleKind module, int size, QWidget *parent) : QWidget(parent), m_module(module), m_size(size)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor colour = ScorePalette::forModule(m_module).in(palette());
        p.drawPixmap(0, 0, Icons::pixmap(moduleKind::symbol(m_module), m_size, colour, devicePixelRatioF()));
    }

private:
    ModuleKind m_module;
    int m_size;
};

} // namespace

TrendChart::TrendChart(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("trendChart"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("本月得分趋势"), this);
    title->setFont(larkHeading());
    m_layout->addWidget(title);
    // Starts with no data, so the hint shows until the first real call.
    setData({});
}

QList<TrendChart::Point> TrendChart::points(const QMap<QString, QList<RecordEntry>> &data)
{
    // Each point is the plain mean of one module's scores on one day, each score clamped before it
    // is added: 80 and 91 give 85.5. A key that is no valid date is skipped, and a module without
    // a usable score that day yields no point, which also avoids dividing by zero.
    QList<Point> out;
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        const QDate day = HistoryText::dayFromKey(it.key());
        if (!day.isValid())
            continue;
        for (ModuleKind m : moduleKind::allCases()) {
            double sum = 0;
            int n = 0;
            for (const RecordEntry &e : it.value()) {
                // A stored score that is not a number cannot be averaged or
                // drawn; it is left out rather than spoil the day's mean.
                if (e.meta.module == m && e.meta.totalScore && std::isfinite(*e.meta.totalScore)) {
                    sum += ScoreText::clamped(*e.meta.totalScore);
                    ++n;
                }
            }
            if (n > 0)
                out.append({day, m, sum / n});
        }
    }
    // setData() takes the first and last points as the ends of the x axis, so the order must be by
    // date. The stable sort keeps modules of one day in allCases() order.
    std::stable_sort(out.begin(), out.end(), [](const Point &a, const Point &b) { return a.day < b.day; });
    return out;
}

QStringList TrendChart::legend(const QList<Point> &points)
{
    QStringList out;
    for (ModuleKind m : moduleKind::allCases()) {
        // This is a mean of daily means, not of records: a day with 60 and 80 counts as 70, and
        // with a day of 90 the month gives 80, where the three records alone would average about
        // 76.7.
        double sum = 0;
        int n = 0;
        for (const Point &p : points)
            if (p.module == m) {
                sum += p.score;
                ++n;
            }
        if (n > 0)
            out << QStringLiteral("%1 月均 %2").arg(moduleKind::title(m), HistoryText::truncatedScore(sum / n));
    }
    return out;
}

QStringList TrendChart::legendTexts() const
{
    QStringList out;
    for (const QLabel *l : m_legend)
        out << l->text();
    return out;
}

int TrendChart::seriesCount() const
{
    auto *view = qobject_cast<QChartView *>(m_chart);
    // A drawn module counts twice, once for its line and once for its dots; while the hint shows
    // there is no view and the count is 0.
    return view ? static_cast<int>(view->chart()->series().size()) : 0;
}

void TrendChart::setData(const QMap<QString, QList<RecordEntry>> &data)
{
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    // Cleared before the early return below, since these still refer to widgets of the old body,
    // which is about to be deleted; with the hint showing, seriesCount() and legendTexts() then
    // report nothing.
    m_chart = nullptr;
    m_legend.clear();
    m_legendSymbols.clear();
    m_body = new QWidget(this);
    auto *v = new QVBoxLayout(m_body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    m_layout->addWidget(m_body);

    const QList<Point> pts = points(data);
    // Points are counted here, one per module and day, so two modules scored on a single day are
    // enough for a chart.
    if (pts.size() < 2) {
        auto *hint = new InkLabel(QStringLiteral("本月有两天以上的打分记录后显示"), {Tone::secondary}, m_body);
        hint->setObjectName(QStringLiteral("trendHint"));
        hint->setFont(larkBody());
        v->addWidget(hint);
        return;
    }

    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setFont(larkMeta());
    chart->legend()->setLabelColor(Theme::color(Tone::secondary, palette()));
    // Each module's entry in the shape of its dots (circle, square, triangle).
    chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    // The x axis counts days from the month's first; a single day is padded
    // so the axis never has an empty range.
    const QDate first = pts.first().day;
    const QDate month(first.year(), first.month(), 1);
    // Day numbers count from 1. Points on the 3rd and the 18th give lo 3 and hi 18, a range of 2.5
    // to 18.5, and of the labels 1, 6, 11, 16 and so on only 6, 11 and 16 fall inside.
    const double lo = static_cast<double>(month.daysTo(pts.first().day)) + 1;
    const double hi = static_cast<double>(month.daysTo(pts.last().day)) + 1;
    auto *x = new QCategoryAxis;
    x->setRange(lo - 0.5, hi + 0.5);
    // By default a category label sits in the middle of its interval; on the value, it stands
    // under the day it names.
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (int d = 1; d <= month.daysInMonth(); d += 5)
        if (d >= lo - 0.5 && d <= hi + 0.5)
            x->append(QString::number(d), d);
    x->setLabelsFont(larkMeta());
    x->setLabelsColor(Theme::color(Tone::secondary, palette()));
    x->setGridLineColor(Theme::color(Ink{Tone::secondary, 0.2}, palette()));
    x->setLinePenColor(Theme::color(Ink{Tone::secondary, 0.4}, palette()));
    auto *y = new QValueAxis;
    y->setRange(0, 100);
    // Three ticks over 0 to 100 fall at 0, 50 and 100.
    y->setTickCount(3);
    y->setLabelFormat(QStringLiteral("%d"));
    y->setLabelsFont(larkMeta());
    y->setLabelsColor(Theme::color(Tone::secondary, palette()));
    y->setGridLineColor(Theme::color(Ink{Tone::secondary, 0.2}, palette()));
    y->setLinePenColor(Theme::color(Ink{Tone::secondary, 0.4}, palette()));
    // The axes have to belong to the chart before a series can be attached to them; the chart then
    // owns them.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (ModuleKind m : moduleKind::allCases()) {
        auto *line = new QLineSeries;
        auto *dots = new QScatterSeries;
        const QColor c = ScorePalette::forModule(m).in(palette());
        for (const Point &p : pts)
            if (p.module == m) {
                const QPointF xy(static_cast<double>(month.daysTo(p.day)) + 1, p.score);
                line->append(xy);
                dots->append(xy);
            }
        // A module without points gets no series. The two objects were not handed to the chart
        // yet, so they are deleted here.
        if (line->count() == 0) {
            delete line;
            delete dots;
            continue;
        }
        QPen pen(c);
        pen.setWidthF(2);
        line->setPen(pen);
        dots->setName(moduleKind::title(m));
        dots->setColor(c);
        dots->setBorderColor(c);
        dots->setMarkerShape(shapeOf(m));
        dots->setMarkerSize(8);
        // The chart takes ownership with addSeries(). Attaching axes and asking the legend for a
        // series' markers work only after this.
        chart->addSeries(line);
        chart->addSeries(dots);
        for (auto *s : {static_cast<QAbstractSeries *>(line), static_cast<QAbstractSeries *>(dots)}) {
            s->attachAxis(x);
            s->attachAxis(y);
        }
        // One legend entry per module: the dots carry colour and shape.
        for (QLegendMarker *marker : chart->legend()->markers(line))
            marker->setVisible(false);
    }
    // The view takes over the chart, so both go when the body is deleted.
    auto *view = new QChartView(chart, m_body);
    view->setObjectName(QStringLiteral("trendChartView"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setFixedHeight(140);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    view->setFrameShape(QFrame::NoFrame);
    m_chart = view;
    v->addWidget(view);

    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    const QStringList texts = legend(pts);
    // Moves on only for modules that have points, the same test legend() uses. If just the first
    // and third modules have scores, texts holds two entries and the third module reads index 1.
    int i = 0;
    for (ModuleKind m : moduleKind::allCases()) {
        bool has = false;
        for (const Point &p : pts)
            has = has || p.module == m;
        if (!has)
            continue;
        // The module's symbol before its text, as the sidebar shows it.
        auto *entry = new QWidget(m_body);
        entry->setObjectName(QStringLiteral("trendLegendEntry"));
        entry->setAccessibleName(texts.value(i));
        auto *pair = new QHBoxLayout(entry);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(4);
        // Sized to the line height of the label's font, so symbol and text match.
        auto *mark = new ModuleMark(m, QFontMetrics(larkMeta()).height(), entry);
        mark->setObjectName(QStringLiteral("trendLegendSymbol"));
        pair->addWidget(mark, 0, Qt::AlignVCenter);
        auto *label = new InkLabel(texts.value(i++), ScorePalette::forModule(m).ink(), entry);
        label->setFont(larkMeta());
        label->setObjectName(QStringLiteral("trendLegend"));
        pair->addWidget(label, 0, Qt::AlignVCenter);
        m_legend.append(label);
        m_legendSymbols.append(moduleKind::symbol(m));
        row->addWidget(entry);
    }
    // Takes the spare width, keeping the entries together on the left.
    row->addStretch(1);
    v->addLayout(row);
}

} // namespace lark
