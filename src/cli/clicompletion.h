#pragma once

#include <QString>

// The bash completion script, from the commands, the option table and the
// parameter names: bldc-config-cli --bash-completion > src/cli/bldc-config-cli.bash
QString bashCompletion();
