\version "2.24.0"
\paper { indent = 0 line-width = 160\mm ragged-right = ##t }
\header { tagline = ##f }
% The three clusters of clusters.mid, spelt as the conversion spells them; every accidental printed.
\new Staff { \clef treble \time 4/4 \accidentalStyle dodecaphonic
  r2 <bis cis' d' es' e' f' ges' aeses'>2~ | q2 <bis cis' d' e' feses' geses'>2~ |
  q2 <dis' e' f' ges' g' aes'>2~ | q2 r2 \bar "|." }
