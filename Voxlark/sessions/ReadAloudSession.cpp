#include "sessions/ReadAloudSession.h"

#include "audio/SpeechRecorder.h"
#include "content/BankStore.h"
#include "scoring/HypChar.h"
#include "scoring/PinyinText.h"
#include "scoring/ReadAloudScorer.h"
#include "sessions/Detach.h"
#include "sessions/NewsPassages.h"
#include "sessions/ReadAloudTake.h"
#include "state/AppActivity.h"
#include "state/AppState.h"
#include "storage/HistoryStore.h"
#include "util/Chars.h"
#include "util/ErrorText.h"
#include "util/Text.h"
#include "util/ThreadPools.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QtConcurrent/QtConcurrentRun>

namespace lark {

namespace {

// The bank and text a link names, reading only the banks it needs: the one
// bank a link with a bank id names, or, for a link by content hash, the banks
// one by one in the order of the listing until one holds the text. The same
// answer as resolving the link against every stored bank.
std::optional<BankLinkTarget> resolveInStore(const BankStore &store, const QString &link)
{
    if (const std::optional<QString> id = linkedCollectionID(link)) {
        const std::optional<BankCollection> bank = store.load(*id);
        return bank ? resolve({*bank}, link) : std::nullopt;
    }
    if (!link.startsWith(QStringLiteral("bank:#")))
        return std::nullopt;
    for (const BankSummary &summary : store.summaries()) {
        const std::optional<BankCollection> bank = store.load(summary.id);
        if (!bank)
            continue;
        if (std::optional<BankLinkTarget> target = resolve({*bank}, link))
            return target;
    }
    return std::nullopt;
}

// The text after the linked one in its bank. Runs off the GUI thread.
std::optional<PassageCandidate> nextInStoredBank(const QString &userFolder, const QString &link)
{
    try {
        const std::optional<BankLinkTarget> target = resolveInStore(BankStore(userFolder), link);
        if (!target)
            return std::nullopt;
        const QList<BankItem> &items = target->collection.items;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].id != target->item.id)
                continue;
            if (i + 1 < items.size())
                return PassageCandidate::fromBank(target->collection, items[i + 1]);
            break;
        }
    } catch (const std::exception &) {
        // Unreadable banks have no next text; the store reports nothing else.
    }
    return std::nullopt;
}

} // namespace

std::shared_ptr<ReadAloudSession> ReadAloudSession::create(AppState &app, MediaPlayerFactory players)
{
    return std::shared_ptr<ReadAloudSession>(new ReadAloudSession(app, std::move(players)),
                                             [](ReadAloudSession *session) { session->deleteLater(); });
}

ReadAloudSession::ReadAloudSession(AppState &app, MediaPlayerFactory players)
    : m_app(app), m_scoringHint(ReadAloudTake::scoringHint), m_network(new QNetworkAccessManager(this)),
      m_take(app, ModuleKind::readAloud, *this, std::move(players))
{
    // "无法开始录音：正在迁移…" holds only while the data moves.
    AppActivity::onMoveEnded(app, this, [this] {
        if (AppActivity::isMoveRefusal(m_message))
            setMessage(std::nullopt);
    });
}

ReadAloudSession::~ReadAloudSession() = default;

// ---- Fields ------------------------------------------------------------------

void ReadAloudSession::setPhase(Phase phase)
{
    assertMainThread();
    // A take done or an attempt reopened offers the bank's next text: looked
    // up in the background each time, from the banks as stored then.
    if (assign(m_phase, phase, Field::Phase) && phase == Phase::done)
        detach(refreshNextBankCandidate());
}

void ReadAloudSession::setCandidates(QList<PassageCandidate> candidates)
{
    assertMainThread();
    assign(m_candidates, std::move(candidates), Field::Candidates);
}

void ReadAloudSession::setNewsErrors(QStringList errors)
{
    assertMainThread();
    assign(m_newsErrors, std::move(errors), Field::NewsErrors);
}

void ReadAloudSession::setNewsFeed(std::optional<NewsFeed> feed)
{
    assertMainThread();
    assign(m_newsFeed, std::move(feed), Field::NewsFeed);
}

void ReadAloudSession::setSelected(std::optional<PassageCandidate> selected)
{
    assertMainThread();
    if (!assign(m_selected, std::move(selected), Field::Selected))
        return;
    // The next text of another passage: nothing until it is looked up (when
    // its take is done), and a look-up under way for the old passage no
    // longer counts.
    ++m_nextLookups;
    setNextBankCandidate(std::nullopt);
}

void ReadAloudSession::setNextBankCandidate(std::optional<PassageCandidate> next)
{
    assertMainThread();
    assign(m_nextBank, std::move(next), Field::NextBank);
}

void ReadAloudSession::setChars(QList<CharScore> chars)
{
    assertMainThread();
    assign(m_chars, std::move(chars), Field::Chars);
}

void ReadAloudSession::setLevel(float level)
{
    assertMainThread();
    assign(m_level, level, Field::Level);
}

void ReadAloudSession::setRecite(bool recite)
{
    assertMainThread();
    assign(m_recite, recite, Field::Recite);
}

void ReadAloudSession::setStartedAt(std::optional<QDateTime> startedAt)
{
    assertMainThread();
    assign(m_startedAt, std::move(startedAt), Field::StartedAt);
}

void ReadAloudSession::setResult(std::optional<ReadAloudResult> result)
{
    assertMainThread();
    assign(m_result, std::move(result), Field::Result);
}

void ReadAloudSession::setEntry(std::optional<RecordEntry> entry)
{
    assertMainThread();
    assign(m_entry, std::move(entry), Field::Entry);
}

void ReadAloudSession::setMessage(std::optional<QString> message)
{
    assertMainThread();
    assign(m_message, std::move(message), Field::Message);
}

void ReadAloudSession::setScoringHint(QString hint)
{
    assertMainThread();
    assign(m_scoringHint, std::move(hint), Field::ScoringHint);
}

void ReadAloudSession::setAlignOverride(std::optional<TextAlign> align)
{
    assertMainThread();
    assign(m_alignOverride, align, Field::AlignOverride);
}

// ---- Derived values ----------------------------------------------------------

bool ReadAloudSession::isBusy() const
{
    return m_phase == Phase::preparing || m_phase == Phase::recording || m_phase == Phase::scoring;
}

TextAlign ReadAloudSession::align() const
{
    if (m_alignOverride)
        return *m_alignOverride;
    if (m_selected && m_selected->align)
        return *m_selected->align;
    return TextAlign::left;
}

std::optional<QList<std::optional<QString>>> ReadAloudSession::pinyinChars() const
{
    if (!m_selected || !m_selected->pinyin)
        return std::nullopt;
    return PinyinText::align(m_selected->passage, *m_selected->pinyin);
}

QCoro::Task<void> ReadAloudSession::refreshNextBankCandidate()
{
    // Held weakly: a session let go while its banks are read ends then (and
    // settles a take it holds), not when the read is done.
    const std::weak_ptr<ReadAloudSession> weak = weak_from_this();
    const quint64 lookup = ++m_nextLookups;
    if (!m_selected) {
        setNextBankCandidate(std::nullopt);
        co_return;
    }
    // A bank can hold 100,000 texts: it is read and decoded off the GUI
    // thread, and only the bank the link names.
    QFuture<std::optional<PassageCandidate>> reading =
        QtConcurrent::run(pools::background(), &nextInStoredBank, m_app.userURL(), m_selected->item.link);
    std::optional<PassageCandidate> next = co_await reading;
    const std::shared_ptr<ReadAloudSession> self = weak.lock();
    // Gone, or another passage chosen or another look-up started meanwhile.
    if (!self || lookup != self->m_nextLookups)
        co_return;
    self->setNextBankCandidate(std::move(next));
}

// ---- Choosing ----------------------------------------------------------------

void ReadAloudSession::showChooser()
{
    if (m_phase == Phase::idle)
        setPhase(Phase::choosing);
}

QCoro::Task<void> ReadAloudSession::loadCandidates()
{
    const std::shared_ptr<ReadAloudSession> self = shared_from_this();
    if (!m_newsFeed || isBusy())
        co_return;
    const NewsFeed feed = *m_newsFeed;
    setPhase(Phase::loading);
    setMessage(std::nullopt);
    setCandidates({});
    setNewsErrors({});

    QCoro::Task<NewsCandidatesResult> fetching = NewsPassages::load(m_app, feed, m_network);
    const NewsCandidatesResult fetched = co_await std::move(fetching);
    // A late result: the feed was closed or changed, or a passage was chosen.
    if (!m_newsFeed || m_newsFeed->id != feed.id || m_phase != Phase::loading)
        co_return;
    setCandidates(fetched.candidates);
    setNewsErrors(fetched.errors);
    setPhase(Phase::choosing);
    if (fetched.candidates.isEmpty())
        setMessage(fetched.errors.isEmpty() ? QStringLiteral("没有找到合适的段落，稍后再试")
                                            : QStringLiteral("新闻获取失败，请检查网络或新闻源"));
}

void ReadAloudSession::closeFeed()
{
    setNewsFeed(std::nullopt);
    setCandidates({});
    setNewsErrors({});
    setMessage(std::nullopt);
    if (m_phase == Phase::loading)
        setPhase(Phase::choosing);
}

bool ReadAloudSession::select(PassageCandidate candidate)
{
    // Changing the passage under a running take would leave the recorder
    // running with no way to stop it.
    if (isBusy())
        return false;
    setSelected(std::move(candidate));
    setAlignOverride(std::nullopt);
    resetReading();
    setPhase(Phase::ready);
    return true;
}

bool ReadAloudSession::readAgain()
{
    if (isBusy())
        return false;
    m_take.playback().stop();
    resetReading();
    setPhase(Phase::ready);
    return true;
}

bool ReadAloudSession::backToChoosing()
{
    if (isBusy())
        return false;
    m_take.playback().stop();
    m_take.settleHeld();
    setSelected(std::nullopt);
    setEntry(std::nullopt);
    setResult(std::nullopt);
    setPhase(Phase::choosing);
    return true;
}

QList<CharScore> ReadAloudSession::unreadChars(const QString &passage)
{
    // What aligning nothing heard gives, made in one pass: every Chinese
    // character still to be read, everything else skipped. Building the
    // aligner for a long passage (a syllable look-up per character) only to
    // align nothing would hold up the page's opening.
    const QStringList characters = text::graphemes(passage);
    QList<CharScore> chars;
    chars.reserve(characters.size());
    for (const QString &c : characters) {
        const bool scored = Chars::isCJK(c);
        chars.append(CharScore(c, scored ? 0 : 100, scored ? CharStatus::pending : CharStatus::skipped));
    }
    return chars;
}

void ReadAloudSession::resetReading()
{
    m_take.settleHeld();
    if (!m_selected)
        return;
    setResult(std::nullopt);
    setEntry(std::nullopt);
    setLevel(0);
    setChars(unreadChars(m_selected->passage));
}

// ---- Takes -------------------------------------------------------------------

HistoryStore ReadAloudSession::historyStore() const
{
    return m_take.historyStore();
}

void ReadAloudSession::enterStep(TakeLifecycle::Step step)
{
    switch (step) {
    case TakeLifecycle::Step::preparing:
        setMessage(std::nullopt);
        setPhase(Phase::preparing);
        resetReading();
        // The live view's aligner keeps its table between the updates of
        // this take.
        m_aligner = std::make_unique<ReadAloudAligner>(m_selected->passage);
        break;
    case TakeLifecycle::Step::recording: setPhase(Phase::recording); break;
    case TakeLifecycle::Step::scoring:
        setPhase(Phase::scoring);
        m_aligner.reset();
        break;
    case TakeLifecycle::Step::abandoned:
        m_aligner.reset();
        resetReading();
        setPhase(Phase::ready);
        break;
    }
}

QCoro::Task<void> ReadAloudSession::start(bool recite)
{
    const std::shared_ptr<ReadAloudSession> self = shared_from_this();
    if (!m_selected || m_phase != Phase::ready)
        co_return;
    setRecite(recite);
    const std::optional<ASRModel> model = m_app.model(ModuleKind::readAloud);
    if (!model) {
        setMessage(m_app.availableModels().isEmpty() ? ReadAloudTake::noModelMessage
                                                     : ReadAloudTake::offlineOnlyMessage);
        co_return;
    }
    const TakeLifecycle::Opening opening{*model, std::nullopt, {}};
    const std::weak_ptr<ReadAloudSession> owner = weak_from_this();
    QCoro::Task<bool> starting = m_take.start(opening, owner);
    co_await std::move(starting);
}

void ReadAloudSession::recognized()
{
    if (m_phase != Phase::recording || !m_selected)
        return;
    if (m_realignQueued)
        return;
    m_realignQueued = true;
    QMetaObject::invokeMethod(this, &ReadAloudSession::realign, Qt::QueuedConnection);
}

void ReadAloudSession::realign()
{
    m_realignQueued = false;
    if (m_phase != Phase::recording || !m_selected || !m_aligner || m_take.isCancelling())
        return;
    ++m_realignments;
    const SpeechRecorder &recorder = m_app.recorder();
    QList<ASRUpdate> updates = recorder.finals();
    if (recorder.partial())
        updates.append(*recorder.partial());
    setChars(m_aligner->align(HypChar::chars(updates), true).chars);
}

QCoro::Task<void> ReadAloudSession::stop()
{
    const std::shared_ptr<ReadAloudSession> self = shared_from_this();
    if (!m_selected || !m_entry)
        co_return;
    const PassageCandidate passage = *m_selected;
    const RecordEntry entry = *m_entry;
    QCoro::Task<std::optional<SpeechRecorder::Take>> stopping = m_take.stop();
    const std::optional<SpeechRecorder::Take> stopped = co_await std::move(stopping);
    if (!stopped)
        co_return;
    const SpeechRecorder::Take &take = *stopped;
    const QList<HypChar> heard = HypChar::chars(take.updates);
    if (const std::optional<QString> why = ReadAloudTake::refusal(take.duration, heard.size())) {
        m_take.drop(*why);
        co_return;
    }
    const ReadAloudAlignment alignment = ReadAloudScorer::align(passage.passage, heard, false);
    ReadAloudResult result = ReadAloudScorer::summarize(alignment.chars, alignment.extra);
    ScoringEngine engine = ScoringEngine::alignment;
    std::optional<QString> gopName;
    std::optional<ASRModel> ctc;
    if (m_app.readAloudEngine() == ScoringEngine::ctcGOP)
        ctc = m_app.gopModel();
    setScoringHint(ReadAloudTake::scoringHint);
    if (ctc) {
        setScoringHint(ReadAloudTake::ctcHint(take.duration));
        std::optional<QString> failure;
        try {
            const QString reference = passage.passage;
            const QString audio = entry.audioURL();
            const ASRModel scorer = *ctc;
            QCoro::Task<ReadAloudResult> scoring = GOPScorer::scoreInBackground(reference, audio, scorer, calibration);
            ReadAloudResult scored = co_await std::move(scoring);
            result = std::move(scored);
            engine = ScoringEngine::ctcGOP;
            gopName = ctc->name;
        } catch (const std::exception &) {
            failure = errorText(std::current_exception());
        }
        if (failure)
            setMessage(ReadAloudTake::ctcFailedPrefix + *failure);
    }

    setResult(result);
    setChars(result.chars);

    const std::optional<ASRModel> speechModel = m_app.model(ModuleKind::readAloud);
    const std::optional<QString> asrName = speechModel ? std::optional<QString>(speechModel->name) : std::nullopt;
    const RecordMeta meta =
        ReadAloudTake::scoredMeta(entry.meta, result, take.duration, passage, asrName, engine, gopName);
    const RecordEntry saved(meta, entry.directory);
    const HistoryStore store = historyStore();
    const QJsonArray scores = CharScore::listToJson(result.chars);
    const QString transcript = ReadAloudTake::transcript(take.updates);
    const UnsavedTake::Save save = [store, scores, transcript, saved] {
        // "meta.json" last: the history lists a record by it, so an attempt
        // whose scores or transcript could not be written never shows up
        // scored yet impossible to open.
        store.save(scores, QStringLiteral("scores.json"), saved);
        store.saveText(transcript, QStringLiteral("transcript.txt"), saved);
        store.save(saved.meta, saved.directory);
        store.finishTake(saved);
    };
    if (const std::optional<QString> failure = m_take.keep(saved, save))
        setMessage(TakeLifecycle::saveFailedMessage(*failure, ReadAloudTake::unsavedNote));
    else
        setEntry(saved);
    setMessage(TakeLifecycle::withUnfinishedAudio(take, m_message));
    setPhase(Phase::done);
}

QCoro::Task<void> ReadAloudSession::cancel()
{
    const std::shared_ptr<ReadAloudSession> self = shared_from_this();
    QCoro::Task<void> cancelling = m_take.cancel();
    co_await std::move(cancelling);
}

PassageCandidate ReadAloudSession::passageFor(const NewsSource &source) const
{
    if (const std::optional<BankLinkTarget> target = resolveInStore(BankStore(m_app.userURL()), source.link))
        return PassageCandidate::fromBank(target->collection, target->item);
    return PassageCandidate::fromSource(source);
}

bool ReadAloudSession::open(const RecordEntry &entry)
{
    if (isBusy() || entry.meta.module != ModuleKind::readAloud || !entry.meta.source)
        return false;
    const std::optional<QList<CharScore>> scores = historyStore().load(
        QStringLiteral("scores.json"), entry, [](const QJsonValue &value) { return CharScore::listFromJson(value); });
    if (!scores)
        return false;
    m_take.playback().stop();
    m_take.settleHeld();
    const bool wasDone = m_phase == Phase::done;
    setSelected(passageFor(*entry.meta.source));
    setAlignOverride(std::nullopt);
    setChars(*scores);
    setResult(ReadAloudTake::reopenedResult(entry.meta, *scores));
    setEntry(entry);
    setRecite(false);
    setMessage(std::nullopt);
    setPhase(Phase::done);
    // Already done before: entering it again started no look-up.
    if (wasDone)
        detach(refreshNextBankCandidate());
    return true;
}

void ReadAloudSession::continueToRetell()
{
    if (!m_entry || !m_entry->meta.source)
        return;
    m_app.setPendingRetell(RetellSource{m_entry->id(), *m_entry->meta.source});
    m_app.setSelection(SidebarItem::module(ModuleKind::retell));
}

} // namespace lark
