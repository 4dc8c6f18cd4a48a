#pragma once

#include "PageModel.h"
#include "ReportLayout.h"

#include <QString>

#include <memory>

// Exports that walk the page model. HTML keeps every item at its place on
// its page; RTF (also the Word export) gives the texts in reading order, the
// items of one line separated by tabs, a page break between pages.
// EKymError when the file cannot be written.
void WriteHtml(const PageModel& model, const QString& path, const QString& title);
void WriteRtf(const PageModel& model, const QString& path);
// An Excel workbook: one row per line of text in reading order (the detail
// rows become rows), one cell per item; numbers shown with the regional
// separators are stored as numbers.
void WriteXlsx(const PageModel& model, const QString& path);
// The same exports written as the pages come, the pages' counts in place
// (CountedPages hands them so); nothing is left at the path unless finished.
std::unique_ptr<PageSink> HtmlExport(const QString& path, const QString& title);
std::unique_ptr<PageSink> RtfExport(const QString& path);
std::unique_ptr<PageSink> XlsxExport(const QString& path);
