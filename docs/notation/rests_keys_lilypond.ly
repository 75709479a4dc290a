\version "2.24.0"
\paper { indent = 0 line-width = 160\mm ragged-right = ##t }
\header { tagline = ##f }
<<
  \new Staff \relative c' { \key f \major \time 4/4 f4 g a bes | c bes a g | f g a bes | \key d \major d, e fis g | }
  \new Staff \relative c' { \key f \major \time 4/4 R1 | R1 | R1 | \key d \major d4 e fis g | }
>>
