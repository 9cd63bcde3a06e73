#pragma once

// How the status line reads its text: a failure is marked as one.
enum class StatusTone { normal, failure };
