/*
 * Keeps the path bar in one of two modes, library or open bank, and lets that mode decide what the
 * sort menu lists and which stored setting a choice changes. The owner switches modes through
 * showLibrary() and showBank(), and each refills the menu. A choice in the menu travels back
 * through the two connected handlers into the settings, then out as sortChanged(). Icons and the
 * count's colour are fixed when set, so a palette change sets them again.
 */
#include "pickers/BankBreadcrumb.h"

#include "pickers/SortMenu.h"
#include "widgets/Icons.h"
#include "widgets/PlainToolTip.h"
#include "widgets/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace lark {

BankBreadcrumb::BankBreadcrumb(const QString &rootTitle, BankSortSettings settings, QWidget *parent)
    : QWidget(parent), m_settings(std::move(settings)), m_root(new QToolButton(this)), m_chevron(new QLabel(this)),
      m_name(new QLabel(this)), m_count(new QLabel(this)), m_sort(new SortMenu(this))
{
    setObjectName(QStringLiteral("breadcrumb"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_root->setObjectName(QStringLiteral("rootButton"));
    m_root->setText(rootTitle);
    m_root->setAutoRaise(true);
    m_root->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_root, &QToolButton::clicked, this, &BankBreadcrumb::rootClicked);
    row->addWidget(m_root);
    row->addWidget(m_chevron);
    m_name->setObjectName(QStringLiteral("bankName"));
    // Plain text, so that markup characters in a bank's name are shown as they are.
    m_name->setTextFormat(Qt::PlainText);
    QFont bold = larkBody();
    bold.setWeight(QFont::Bold);
    m_name->setFont(bold);
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(m_name, 0);
    m_count->setObjectName(QStringLiteral("bankCount"));
    m_count->setFont(larkMeta());
    row->addWidget(m_count);
    row->addStretch(1);
    row->addWidget(m_sort);
    // The raw key is read as an item key or a collection key by the current mode. One that does
    // not parse leaves the settings alone, but the menu is still refilled and the signal sent.
    connect(m_sort, &SortMenu::picked, this, [this](const QString &raw) {
        if (m_bankShown) {
            if (auto key = itemSort::fromRawValue(raw))
                m_settings.setItemSort(*key);
        } else if (auto key = collectionSort::fromRawValue(raw)) {
            m_settings.setCollectionSort(*key);
        }
        // Refilled before the signal, so listeners find the menu already in step with the
        // settings.
        refreshMenu();
        emit sortChanged();
    });
    connect(m_sort, &SortMenu::directionPicked, this, [this](bool ascending) {
        if (m_bankShown)
            m_settings.setItemAscending(ascending);
        else
            m_settings.setCollectionAscending(ascending);
        refreshMenu();
        emit sortChanged();
    });
    applyLook();
    showLibrary();
}

void BankBreadcrumb::showLibrary()
{
    m_bankShown = false;
    QFont font = larkBody();
    font.setWeight(QFont::Bold);
    m_root->setFont(font);
    // Disabled at the root, so rootClicked() can come only while a bank is open.
    m_root->setEnabled(false);
    m_chevron->hide();
    m_name->hide();
    m_count->hide();
    refreshMenu();
}

void BankBreadcrumb::showBank(const QString &name, int count)
{
    m_bankShown = true;
    // Undoes the bold set by showLibrary().
    m_root->setFont(larkBody());
    m_root->setEnabled(true);
    m_chevron->show();
    // A long name is cut with an ellipsis rather than pushing the sort menu
    // off the bar.
    m_name->setText(QFontMetrics(m_name->font()).elidedText(name, Qt::ElideRight, 360));
    // The tooltip gets the full name, since the label may hold only its first 360 pixels.
    setPlainToolTip(m_name, name);
    m_name->show();
    m_count->setText(QStringLiteral("%1 条").arg(count));
    m_count->show();
    refreshMenu();
}

void BankBreadcrumb::refreshMenu()
{
    QList<SortMenu::Key> keys;
    if (m_bankShown) {
        for (ItemSort key : itemSort::allCases())
            keys.append({itemSort::rawValue(key), itemSort::title(key)});
        m_sort->setState(keys, itemSort::rawValue(m_settings.itemSort()), m_settings.itemAscending());
    } else {
        for (CollectionSort key : collectionSort::allCases())
            keys.append({collectionSort::rawValue(key), collectionSort::title(key)});
        m_sort->setState(keys, collectionSort::rawValue(m_settings.collectionSort()), m_settings.collectionAscending());
    }
}

void BankBreadcrumb::applyLook()
{
    m_root->setIcon(Icons::icon(QStringLiteral("books.vertical")));
    const QColor secondary = Theme::color(Tone::secondary, palette());
    m_chevron->setPixmap(Icons::pixmap(QStringLiteral("chevron.right"), 12, secondary));
    QPalette p = m_count->palette();
    p.setColor(QPalette::WindowText, secondary);
    m_count->setPalette(p);
}

void BankBreadcrumb::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The setPalette() call in applyLook() is on the count label, so its change event goes there
    // and does not start this again.
    if (event->type() == QEvent::PaletteChange)
        applyLook();
}

} // namespace lark
