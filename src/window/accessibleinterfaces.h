// SPDX-License-Identifier: MIT
#pragma once

// Accessible interfaces of the window's own, where the toolkit's leave a screen reader without
// what the user sees: the drive list offers its drive as text, which a screen reader reads as
// a drop-down list's value, and the application holds its context menus while they show.
// Installs them once; later calls do nothing.
void installAccessibleInterfaces();
