/*
 * Maps an error's code to the localized message for the user. Codes without a fixed message of
 * their own leave the switch and share the last line.
 */
#include "main/configuration/NimboConfigurationError.h"

#include "main/shell/Localization.h"

QString NimboConfigurationError::errorDescription() const
{
    switch (code) {
    case Code::invalidDocument:
        return L("不是有效的 Nimbrella 配置。");
    case Code::unsupportedVersion:
        return L("此配置版本不受当前版本支持。");
    case Code::fileTooLarge:
        return L("配置文件过大。");
    case Code::invalidName:
        return L("请输入 1 到 80 个字符的配置名称。");
    case Code::localStorageLimit:
        return L("已保存的配置超过本地容量。");
    case Code::profileChanged:
        return L("配置已变更，请重新选择后再删除。");
    case Code::noSuchFile:
    case Code::corruptFile:
    case Code::unsupportedScheme:
    case Code::writeUnknown:
    case Code::system:
        break;
    }
    // Text from the file system or a style is shown as it stands.
    return detail.isEmpty() ? L("无法打开同步文件夹") : detail;
}
