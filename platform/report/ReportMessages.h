#pragma once

#include <QString>

// Every text the report engine gives its user, in one table: the reasons a report is not laid
// out, printed, exported or loaded, and the error values that print in place of a result.
// %1, %2, ... are filled in by the caller with arg().
enum class ReportMessage {
    // printing
    NoPrinter,
    PrinterUnusable,        // %1 printer
    PrinterStopped,         // %1 page
    NoPagesToPrint,
    // layout
    LayoutCancelled,
    MemoryLimit,            // %1 megabytes
    PageLimit,              // %1 pages
    BandRecordLimit,        // %1 band, %2 records, %3 limit
    OutOfMemory,
    // files
    CannotOpen,             // %1 file, %2 reason
    CannotWrite,            // %1 file, %2 reason
    PdfNotStarted,
    ImageNotEncoded,
    TemplateNotXml,         // %1 reason
    NotATemplate,           // %1 root element
    // the template's XML
    XmlAtLine,              // %1 line, %2 reason
    XmlUnterminated,        // %1 one of the three below
    XmlProcessingInstruction,
    XmlComment,
    XmlCdata,
    XmlUnterminatedDocumentType,
    XmlUtf16,
    XmlNoRoot,
    XmlTextBeforeRoot,
    XmlTextAfterRoot,
    XmlNameNotUtf8,
    XmlLessThanInValue,
    XmlAmpersandInValue,
    XmlUnknownEntity,       // %1 entity
    XmlBadCharacterReference,   // %1 reference
    XmlAttributeNameExpected,   // %1 element
    XmlEqualsExpected,      // %1 attribute
    XmlQuotedValueExpected, // %1 attribute
    XmlUnterminatedValue,   // %1 attribute
    XmlAttributeTwice,      // %1 attribute
    XmlUnterminatedStartTag,    // %1 element
    XmlSpaceBetweenAttributes,  // %1 element
    XmlEndTagExpected,      // %1 element
    XmlUnterminatedEndTag,  // %1 element
    XmlEndsInside,          // %1 element
    XmlNestedTooDeeply,
    XmlElementNameExpected,
    // values of expressions
    ErrorValue,             // %1 reason: what prints in place of the value
    FloatOverflow,
    DateOutOfRange,
    IntegerRange,           // %1 function or operator, %2 value
    DivisionByZero,
    DivOverflow,
    CopyNotNumbers,
    NotAnInteger,           // %1 text
    NotAFloat,              // %1 text
    // bar codes (printed in the bar code's place)
    UnsupportedBarType,     // %1 bar type
    NoBarcodeData,
    BarcodeDigits,          // %1 bar type
    BarcodeNotEncoded,      // %1 bar type
};
inline constexpr ReportMessage LastReportMessage = ReportMessage::BarcodeNotEncoded;

QString reportMessage(ReportMessage message);
