\version "2.24.0"
\paper { indent = 0 line-width = 160\mm ragged-right = ##t }
\header { tagline = ##f }
<<
  \new Staff \relative c'' { \clef treble \time 4/4
    \xNotesOn gis4 bes f! <gis bes> | gis2 \xNotesOff gis2 | }
  \new DrumStaff \drummode { \time 4/4 hh4 hh hh <hh sn> | hh2 cymc2 | }
>>
