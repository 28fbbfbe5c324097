// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The author's contact addresses, for the program's code: the info window's link texts and
// targets, and the address the lookup program gives the servers in its User-Agent, all come from
// here, so they cannot disagree. The package's own files in dist/ (its contact, the changelog, the
// copyright file and the AppStream file) write them out too: a change goes there as well.

/// The e-mail address; the link's text is "Email: " and it, its target "mailto:" and it.
inline constexpr char contactEmailAddress[] = "velmora@example.org";

/// The homepage's web address, the target of the "Homepage" link.
inline constexpr char homepageAddress[] = "https://www.example.org/velmora/";
