/*
 * Supplies the fixed list of navigation entries, their texts and symbols, and a hash that matches
 * their equality.
 */
#include "state/SidebarItem.h"

namespace lark {

const QList<SidebarItem> &SidebarItem::all()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid until
    // the program exits.
    static const QList<SidebarItem> items = [] {
        QList<SidebarItem> list;
        for (ModuleKind m : moduleKind::allCases())
            list.append(module(m));
        list << dashboard() << history() << bank() << onlineBank();
        return list;
    }();
    return items;
}

QString SidebarItem::label() const
{
    switch (kind) {
    case Kind::module: return moduleKind::title(moduleKind);
    case Kind::dashboard: return QStringLiteral("练习日历");
    case Kind::history: return QStringLiteral("历史记录");
    case Kind::bank: return QStringLiteral("题库管理");
    case Kind::onlineBank: return QStringLiteral("在线题库");
    }
    // Reached only by a kind outside the enum; the switches have no default, so compilers can warn
    // about a new kind left out.
    return {};
}

QString SidebarItem::symbol() const
{
    switch (kind) {
    case Kind::module: return moduleKind::symbol(moduleKind);
    case Kind::dashboard: return QStringLiteral("calendar");
    case Kind::history: return QStringLiteral("clock.arrow.circlepath");
    case Kind::bank: return QStringLiteral("books.vertical");
    case Kind::onlineBank: return QStringLiteral("icloud.and.arrow.down");
    }
    return {};
}

size_t qHash(const SidebarItem &item, size_t seed) noexcept
{
    // Equality ignores moduleKind outside module entries, so the hash must too: two dashboard
    // items with different moduleKind values both hash with -1.
    const int module = item.kind == SidebarItem::Kind::module ? int(item.moduleKind) : -1;
    return qHashMulti(seed, int(item.kind), module);
}

} // namespace lark
