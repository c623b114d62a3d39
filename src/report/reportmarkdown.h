#pragma once

#include <QString>

struct Report;

// The report as Markdown (tables in the common pipe form). Every text is
// escaped, so that a name holding |, *, < or & stays what it is.
QString reportMarkdown(const Report &report);
