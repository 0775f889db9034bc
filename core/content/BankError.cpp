/*
 * Builds the errors that bank and package imports report, each pairing a kind that callers can
 * test with a finished Chinese message for the user. The constructors that take a kind are
 * private, so kind, message and the name or path concerned are set together here. Kinds that
 * concern no single name or path carry an empty string.
 */
#include "content/BankError.h"

namespace lark {

BankError BankError::duplicate(const QString &name)
{
    return BankError(Kind::duplicate, name, QStringLiteral("题库「%1」已经导入过（内容相同），没有重复导入").arg(name));
}

BankError BankError::notJSON()
{
    return BankError(Kind::notJSON, QString(), QStringLiteral("不是有效的 JSON 文件"));
}

BankError BankError::noItems()
{
    return BankError(
        Kind::noItems, QString(),
        QStringLiteral("没有找到可用的内容。支持：字符串数组、[{title, text}] 数组，或 {name, items: [...]} 对象"));
}

PackageError PackageError::missing(const QString &path)
{
    return PackageError(Kind::missing, path, QStringLiteral("找不到引用的文件：") + path);
}

PackageError PackageError::unreadable(const QString &path, const QString &reason)
{
    // Both placeholders are filled by one arg call. Chained calls would search the already
    // inserted path again, so a path holding "%2" would swallow the reason.
    return PackageError(Kind::unreadable, path, QStringLiteral("引用的文件 %1 无法读取：%2").arg(path, reason));
}

PackageError PackageError::badPath(const QString &path)
{
    return PackageError(Kind::badPath, path, QStringLiteral("引用路径必须是相对路径，且不能含 ..：") + path);
}

PackageError PackageError::outside(const QString &path)
{
    return PackageError(Kind::outside, path, QStringLiteral("引用的文件指向题库包所在文件夹之外：") + path);
}

PackageError PackageError::collection(const QString &path, const QString &message)
{
    // The message comes from the failure inside the referenced bank; the path in front tells the
    // user which reference of the package it belongs to.
    return PackageError(Kind::collection, path, path + QStringLiteral("：") + message);
}

PackageError PackageError::duplicate(const QString &name)
{
    return PackageError(Kind::duplicate, name,
                        QStringLiteral("题库包「") + name
                            + QStringLiteral("」已经导入过，没有重复导入。要更新请先删除旧的包"));
}

PackageError PackageError::invalid()
{
    return PackageError(Kind::invalid, QString(),
                        QStringLiteral("不是有效的题库包：需要 {\"name\": \u2026, \"children\": [...]}"));
}

PackageError PackageError::empty()
{
    return PackageError(Kind::empty, QString(), QStringLiteral("题库包里没有引用任何 collection"));
}

} // namespace lark
