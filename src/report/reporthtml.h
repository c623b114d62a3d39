#pragma once

#include <QString>

struct Report;

// The report as one self-contained HTML page: its style inside, no
// scripts, no links to anything else; every text escaped. The PDF is laid
// out from the same page.
QString reportHtml(const Report &report);
