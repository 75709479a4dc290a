\version "2.24.0"
\paper { indent = 0 line-width = 160\mm ragged-right = ##t }
\header { tagline = ##f }
{ \clef treble \time 4/4 \tempo 4 = 170
  <c''' e''' g'''>2 a'''4 g'''4 | c''4 d'' e'' f'' | g''1 | }
