#pragma once

// The author's contact addresses shown by the info window: its link texts and targets both come
// from here, so they cannot disagree. Change them here and nowhere else.

/// The e-mail address; the link's text is "Email: " and it, its target "mailto:" and it.
inline constexpr char contactEmailAddress[] = "velmora@example.org";

/// The homepage's web address, the target of the "Homepage" link.
inline constexpr char homepageAddress[] = "https://www.example.org/velmora/";
