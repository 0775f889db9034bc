/*
 * Shows one of three things for the session's guide loader: the guide, the progress of a first
 * generation, or a notice. The observer and the constructor both end in rebuild(), which reads the
 * loader's fields afresh, so nothing but the panel pointer and the state is carried from one call
 * to the next. A guide takes precedence over loading, and loading over a notice. While a guide
 * exists its panel stays in place and a strip below it reports a regeneration or its failure. The
 * retry button only starts a request; the outcome comes back through the observed fields.
 */
#include "retell/RetellGuideLoaderView.h"

#include "config/RetellMode.h"
#include "retell/ProgressLine.h"
#include "retell/RetellFormat.h"
#include "retell/RetellGuideView.h"
#include "retell/RetellLabels.h"
#include "sessions/Detach.h"
#include "sessions/RetellSession.h"
#include "state/AppState.h"
#include "widgets/BusySpinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lark {

// The layout must exist before the first rebuild(), which casts and fills it. The closing call is
// needed because the observer reports changes only, while the loader may already hold a guide or
// an error.
RetellGuideLoaderView::RetellGuideLoaderView(AppState &app, std::shared_ptr<RetellSession> session, QWidget *parent)
    : QWidget(parent), m_app(app), m_session(std::move(session))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    observe(&m_session->guideLoader(), this, [this](RetellGuideLoader::Field field) {
        switch (field) {
        case RetellGuideLoader::Field::Guide:
        case RetellGuideLoader::Field::GuideLoading:
        case RetellGuideLoader::Field::GuideRetry:
        case RetellGuideLoader::Field::GuideError:
        case RetellGuideLoader::Field::GuideFailed: rebuild(); break;
        // Example fields need no rebuild here: the panel observes the same loader and refreshes
        // its own generator and cards.
        case RetellGuideLoader::Field::Examples:
        case RetellGuideLoader::Field::ExampleLoading:
        case RetellGuideLoader::Field::ExampleError:
        case RetellGuideLoader::Field::ExampleStructure: break;
        }
    });
    rebuild();
}

// Leaves out the panel's own contents, so with a guide on screen the list holds just the strip's
// texts. isVisibleTo() asks whether a widget would show if this view did, so the list is also
// right before the view is shown. Widgets replaced by rebuild() may still be children until the
// event loop deletes them; they were hidden first and are skipped here.
QStringList RetellGuideLoaderView::texts() const
{
    QStringList out;
    for (QWidget *w : findChildren<QWidget *>()) {
        if (!w->isVisibleTo(this) || w->window() != window() || (m_panel && m_panel->isAncestorOf(w)))
            continue;
        // InkLabel is tested before QLabel because it is a QLabel too, and the plain branch would
        // return the text as displayed.
        if (auto *ink = qobject_cast<InkLabel *>(w); ink && !ink->fullText().isEmpty())
            out << ink->fullText(); // the whole text, also where the label shows it cut
        else if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty())
            out << label->text();
        else if (auto *button = qobject_cast<QPushButton *>(w))
            out << button->text();
    }
    return out;
}

// Ends in State::guide whenever a guide exists, even while a new one is loading or after that
// failed; State::loading and State::notice are reached only without a guide.
void RetellGuideLoaderView::rebuild()
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    // A guide panel already on screen is updated in place so its scroll
    // position and folded examples survive a regeneration.
    const auto &guide = m_session->guideLoader().guide();
    if (guide && m_panel) {
        m_panel->setGuide(*guide);
        // Item 0 is the scroll area with the panel, and whatever follows is the strip of an
        // earlier state. With a strip the count is 2, so one pass takes item 1 and leaves the
        // scroll area alone.
        while (layout->count() > 1) {
            QLayoutItem *item = layout->takeAt(1);
            if (item->widget()) {
                item->widget()->hide();
                // Deletion is deferred because a rebuild may be running inside a signal of one of
                // these widgets. Hiding first keeps the old strip from showing beside its
                // successor.
                item->widget()->deleteLater();
            }
            delete item;
        }
    } else {
        // The panel is deleted along with the scroll area taken out below, so the pointer is
        // dropped first. The next guide then builds a new panel, with no fold state from the old
        // one.
        m_panel = nullptr;
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (item->widget()) {
                item->widget()->hide();
                item->widget()->deleteLater();
            }
            delete item;
        }
    }
    const RetellGuideLoader &guideLoader = m_session->guideLoader();
    const bool loading = guideLoader.guideLoading();
    const int retry = guideLoader.guideRetry();
    const auto &error = guideLoader.guideError();
    const bool failed = guideLoader.guideFailed();

    if (guide) {
        m_state = State::guide;
        if (!m_panel) {
            // The examples generated so far are handed over at construction, since the panel's
            // observer tells it about later changes only.
            m_panel =
                new RetellGuideView(*guide, m_app.config().fontSize, &m_session->guideLoader(), guideLoader.examples());
            m_panel->setMaximumWidth(760);
            auto *holder = new QWidget;
            auto *row = new QHBoxLayout(holder);
            row->setContentsMargins(24, 0, 24, 0);
            row->addStretch(1);
            // With stretches 1, 1000, 1 the panel takes practically the full width until it
            // reaches its maximum, and then the sides share the rest. In a viewport 1000 wide, 952
            // remain inside the margins: the panel gets 760 and each side 96.
            row->addWidget(m_panel, 1000);
            row->addStretch(1);
            auto *scroll = new QScrollArea(this);
            scroll->setObjectName(QStringLiteral("retellGuideScroll"));
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setWidget(holder);
            // Must follow setWidget(), which turns on the holder's background fill; the call turns
            // it off again.
            makeTransparent(scroll);
            layout->addWidget(scroll, 1);
        }
        if (loading || failed) {
            // The bar spans the panel's width, centred like it, so a failure
            // text gets the whole width to wrap in; a bar added with an
            // alignment would get only its preferred size, and a wrapped
            // text in it half the height it needs.
            auto *strip = new QWidget(this);
            auto *centre = new QHBoxLayout(strip);
            // Inset like the panel, so its trailing edge is the panel's.
            centre->setContentsMargins(24, 0, 24, 0);
            centre->setSpacing(0);
            auto *bar = new QWidget(strip);
            bar->setObjectName(QStringLiteral("retellGuideRegenerateBar"));
            bar->setMaximumWidth(760);
            centre->addStretch(1);
            centre->addWidget(bar, 1000);
            centre->addStretch(1);
            auto *row = new QHBoxLayout(bar);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(10);
            if (loading) {
                // The leading stretch pushes spinner and text to the trailing edge, where the
                // failure text is aligned as well.
                row->addStretch(1);
                row->addWidget(new BusySpinner(16, bar));
                row->addWidget(
                    new InkLabel(retry > 0 ? retellFormat::guideRetryText(retry) : QStringLiteral("正在重新分析…"),
                                 larkMeta(), {Tone::secondary}, bar));
            } else if (error) {
                auto *text = new InkLabel(QStringLiteral("重新分析失败，已保留原来的内容：") + *error, larkMeta(),
                                          ScorePalette::poor.ink(), bar);
                text->setObjectName(QStringLiteral("retellGuideRegenerateError"));
                // A longer error is cut on screen after two lines; texts() still returns it whole.
                text->setMaxLines(2);
                // The whole bar's width to wrap in, its lines at the trailing edge.
                text->setAlignment(Qt::AlignRight | Qt::AlignTop);
                row->addWidget(text, 1);
            }
            layout->addWidget(strip);
        }
        return;
    }

    // From here on there is no guide. The box fills the area, and the equal stretches at its top
    // and bottom centre the content vertically.
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(10);
    column->addStretch(1);
    // A centred text of at most 460 px, as tall as its lines at the width it
    // gets: the row centres it, while the label itself fills its place (a
    // wrapped label added with an alignment is laid out at its preferred
    // size, and its lines were cut to half their height).
    const auto centred = [box, column](const QString &text, const QFont &font, Ink ink) {
        auto *label = new InkLabel(text, font, ink, box);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        label->setMaximumWidth(460);
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        row->addStretch(1);
        row->addWidget(label, 1000);
        row->addStretch(1);
        column->addLayout(row);
        return label;
    };
    const auto retryButton = [this, box, column] {
        auto *button = new QPushButton(QStringLiteral("重试"), box);
        button->setObjectName(QStringLiteral("retellGuideRetry"));
        // The request is detached, so the click returns without waiting for it. The view is the
        // connection's context, not the button, which a rebuild may remove.
        connect(button, &QPushButton::clicked, this, [this] { detach(m_session->guideLoader().loadGuide(true)); });
        column->addWidget(button, 0, Qt::AlignHCenter);
    };
    if (loading) {
        m_state = State::loading;
        column->addWidget(
            progressLine(retry > 0 ? retellFormat::guideRetryText(retry) : QStringLiteral("正在整理思路…"), box));
        // During an automatic retry the error of the attempt before it is still set and is shown
        // under the progress line.
        if (error)
            centred(QStringLiteral("上一次失败：") + *error, larkMeta(), ScorePalette::poor.ink());
    } else {
        m_state = State::notice;
        if (failed) {
            column->addWidget(
                symbolLabel(QStringLiteral("exclamationmark.triangle"), 40, ScorePalette::fair.ink(), box), 0,
                Qt::AlignHCenter);
            // The count is the constant limit, not the loader's counter: with guideAutoRetries at
            // 2 the text reads "已自动重试 2 次".
            centred(QStringLiteral("思路整理生成失败（已自动重试 %1 次）").arg(retellFormat::guideAutoRetries),
                    larkHeading(), {});
            if (error)
                centred(*error, larkBody(), ScorePalette::poor.ink());
            centred(
                QStringLiteral(
                    "可以再试一次；如果总是失败，建议到 设置 → LLM 档案 换一个更强的模型（这个任务要求逐字摘录原文，"
                    "小模型容易改写或漏字）。也可以先不看思路整理，直接复述。"),
                larkMeta(), {Tone::secondary});
            retryButton();
        } else {
            column->addWidget(symbolLabel(QStringLiteral("lightbulb"), 40, {Tone::secondary}, box), 0,
                              Qt::AlignHCenter);
            // An error that is not marked as failed takes the place of the introduction and brings
            // the retry button. With no error the mode's summary stands here and there is nothing
            // to retry.
            centred(error.value_or(retellMode::summary(RetellMode::guided)), bodyFont(), {Tone::secondary});
            if (error)
                retryButton();
        }
    }
    column->addStretch(1);
    layout->addWidget(box, 1);
}

} // namespace lark
