\version "2.24.0"
\paper { indent = 0 line-width = 160\mm ragged-right = ##t }
\header { tagline = ##f }
\relative c'' {
  \time 12/8
  \stemUp b16[ b b8] b8[ b16 b b8] b32[ b b16 b8] b32[ b b8.] r4. |
  \time 4/4
  b16[ b8] b8.[ b16] b8[ b16 b8] b8.[ r16 b16 b8] r8 |
}
