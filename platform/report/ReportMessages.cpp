/*
 * Maps each ReportMessage to its user-facing text through one table indexed by the enum's value,
 * leaving the placeholders for the caller to fill.
 */
#include "ReportMessages.h"

#include <array>

namespace {

// In the order of ReportMessage.
constexpr std::array Texts{
    u"系统中没有安装打印机",
    u"打印机 %1 无法使用",
    u"打印机在第 %1 页停止",
    u"没有可打印的内容",
    u"报表的准备已取消",
    u"报表需要超过 %1 MB 的内存，不予打印",
    u"报表超过 %1 页，不予打印",
    u"数据带 %1 将打印 %2 条记录，超过 %3 条的上限，报表不予打印",
    u"内存不足，报表不予打印",
    u"无法打开 %1：%2",
    u"无法写入 %1：%2",
    u"无法创建 PDF 文档",
    u"图片无法编码",
    u"报表模板不是可读的 XML：%1",
    u"该文件不是报表模板（根元素 %1）",
    u"第 %1 行：%2",
    u"%1没有结束",
    u"处理指令",
    u"注释",
    u"CDATA 段",
    u"文档类型声明没有结束",
    u"不支持 UTF-16 编码的文件",
    u"没有根元素",
    u"根元素之前有文字",
    u"根元素之后有文字",
    u"名称不是 UTF-8 编码",
    u"属性值中有“<”",
    u"属性值中的“&”后没有实体",
    u"未知的实体 &%1;",
    u"无效的字符引用 &%1;",
    u"<%1> 中缺少属性名",
    u"%1 之后缺少“=”",
    u"%1 缺少带引号的值",
    u"%1 的值没有结束",
    u"属性 %1 重复出现",
    u"开始标记 <%1 没有结束",
    u"<%1> 的属性之间缺少空格",
    u"缺少 </%1>",
    u"<%1> 的结束标记没有结束",
    u"文件在 <%1> 之内结束",
    u"元素嵌套过深",
    u"缺少元素名",
    u"#错误：%1",
    u"浮点数溢出",
    u"日期超出范围",
    u"%1：%2 超出整数范围",
    u"除数为零",
    u"整数除法溢出",
    u"Copy：位置或长度不是数字",
    u"“%1”不是有效的整数",
    u"“%1”不是有效的浮点数",
    u"不支持的条码类型 %1",
    u"条码没有数据",
    u"%1 条码的位数不对",
    u"数据无法编成 %1 条码",
};
// An enum value without a text, or a text without a value, stops the build; a text moved out of
// order is not caught.
static_assert(Texts.size() == size_t(LastReportMessage) + 1, "one text for each message");

} // namespace

QString reportMessage(ReportMessage message)
{
    const size_t index = size_t(message);
    // A value outside the table, possible only through a cast, gives an empty string.
    return index < Texts.size() ? QString::fromUtf16(Texts[index]) : QString();
}
