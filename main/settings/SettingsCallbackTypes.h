#pragma once

// Types that the settings window's callbacks carry and that other parts of
// the program define. The window only passes them on, so declarations are
// enough here; whoever binds a callback includes the full definition.

struct HealthReminder;
struct NimboAgendaPreferences;
struct NimboClockConfiguration;
struct NimboConfigurationProfile;
struct NimboProtectedRestOptions;
struct NimboRandomAppearance;
struct NimboReminderBackdrop;
struct NimboTextConfiguration;
struct ShortcutSetting;
struct NimboRestReminderDisplayTarget;
class MenuIcon;

enum class NimboAgendaKind;
enum class NimboAutomationClient;
enum class NimboAutomationStyleOverlay;
enum class NimboOverlayCardPosition;
enum class NimboReminderDelivery;
enum class NimboReminderVisibility;
enum class NimboRestReminderPosition;
