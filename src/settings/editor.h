// The settings editor: the "/C" command.
#pragma once

[[noreturn]] void ConfigureSettings();
