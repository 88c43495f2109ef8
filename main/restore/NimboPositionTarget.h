#pragma once

// The cover item a position editor moves, or whose visibility is switched.
enum class NimboPositionTarget { date, clock, text, player, agenda, reminders, battery };
