#pragma once
// Escaping for the report formats. Every text that comes from the scanned tree
// (names, paths, owners, extensions) or from installation data goes through
// one of these before it is inserted into a document.
#include <string>
#include <string_view>

// XML element text or attribute value: a name's bytes as EscapeName
// (util/text.h) writes them, "&", "<", ">" and both quote characters
// escaped; the control characters XML 1.0 does not allow are escaped as
// EscapeName escapes them, and so are the bytes of the non-characters
// U+FFFE and U+FFFF.
std::string XmlEscape(std::string_view text);

// HTML element text or attribute value: a name's bytes as EscapeName writes
// them, "&", "<", ">", '"' escaped; control characters other than tab
// are escaped as EscapeName escapes them.
std::string HtmlEscape(std::string_view text);

// A path as the path part of a file:// URL, percent-encoded per RFC 3986
// ("/" kept, every other byte outside the unreserved set encoded).
std::string FileUrl(std::string_view path);

// One CSV field appended to `out`: as it is unless it holds a double quote,
// the separator, CR or LF; then quoted with inner quotes doubled. Appending,
// not returning, keeps writers of millions of rows free of allocations.
// AppendCsvQuotedText appends the text of a field the caller puts between
// quotes itself (inner quotes doubled), so one quoted field can be built from
// several parts. The text is written as EscapeName (util/text.h) writes a
// name, control characters kept: a field reads back to the bytes on disk.
void AppendCsvField(std::string& out, std::string_view text, char separator);
void AppendCsvQuotedText(std::string& out, std::string_view text);
// Whether AppendCsvQuotedText would append `text` unchanged: valid UTF-8
// without a double quote or a backslash that EscapeName escapes. Writers of many rows test a repeated text once.
bool CsvQuotedAsIs(std::string_view text);

// One JSON string, quotes included, appended to `out`. Valid UTF-8 is kept as
// it is (characters outside the basic plane too: some readers mishandle
// surrogate-pair escapes); the quote, the backslash and the control
// characters are escaped; a byte that is not part of valid UTF-8 becomes the
// escape of a lone low surrogate, \udc80 to \udcff (the byte plus DC00, as
// Python's surrogateescape reads such bytes): no valid UTF-8 text gives
// that escape, so names that differ on disk stay different (a Latin-1
// reading would make the byte E9 the "é" that C3 A9 is), the document stays
// ASCII-clean JSON, and ncdu and gdu read it back.
void AppendJsonString(std::string& out, std::string_view bytes);

// One label value of the Prometheus text format, quotes included, appended to
// `out`: the backslash, the double quote and the line feed escaped as the
// format requires; a byte that is not part of valid UTF-8 becomes the
// character of the same number (its Latin-1 reading), as in JSON strings, so
// the value is valid UTF-8 and names that differ in such bytes stay apart.
void AppendPrometheusLabelValue(std::string& out, std::string_view bytes);

// The same, for a JSON document inside an HTML script element: "<", ">" and
// "&" are escaped as well, so the text can never close the element; a byte
// that is not part of valid UTF-8 becomes the character of the same number
// (its Latin-1 reading), since the page shows names as text and a lone
// surrogate is no text.
void AppendScriptJsonString(std::string& out, std::string_view bytes);
