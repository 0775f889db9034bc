#pragma once
// The navigation targets of the main window: the page of one practice module,
// the practice calendar, bank management, the online bank and the history.
#include "config/ModuleKind.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

namespace lark {

struct SidebarItem {
    // In declaration order; `all()` orders the entries differently.
    enum class Kind { module, dashboard, bank, onlineBank, history };

    Kind kind = Kind::module;
    // Meaningful only for Kind::module.
    ModuleKind moduleKind = ModuleKind::readAloud;

    static SidebarItem module(ModuleKind m) { return {Kind::module, m}; }
    static SidebarItem dashboard() { return {Kind::dashboard, ModuleKind::readAloud}; }
    static SidebarItem bank() { return {Kind::bank, ModuleKind::readAloud}; }
    static SidebarItem onlineBank() { return {Kind::onlineBank, ModuleKind::readAloud}; }
    static SidebarItem history() { return {Kind::history, ModuleKind::readAloud}; }

    // The sidebar's and the "前往" menu's order: the three modules, the
    // calendar, history, bank management, the online bank.
    static const QList<SidebarItem> &all();

    // The label and symbol name the sidebar and the menu show.
    QString label() const;
    QString symbol() const;

    // Two module entries are equal when their modules are; the payload of the
    // other kinds plays no part.
    friend bool operator==(const SidebarItem &a, const SidebarItem &b)
    {
        return a.kind == b.kind && (a.kind != Kind::module || a.moduleKind == b.moduleKind);
    }
};

size_t qHash(const SidebarItem &item, size_t seed = 0) noexcept;

} // namespace lark
