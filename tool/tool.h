#pragma once
// tool/tool.h: the configuration tester: driver, agent configuration file, console prompts.
