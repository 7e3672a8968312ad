// The settings converter: the "/U" command.
#pragma once

[[noreturn]] void UpdateSettings();
