#!/usr/bin/env python3
# Fills the English plural forms of a -pluralonly catalogue: "(s)" and "y(ies)".
import re, sys
p = sys.argv[1]
s = open(p, encoding='utf-8').read()
def fill(m):
    src = m.group(1)
    import html
    text = html.unescape(src)
    one = text.replace('y(ies)', 'y').replace('(s)', '')
    many = text.replace('y(ies)', 'ies').replace('(s)', 's')
    esc = lambda t: t.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')
    return ('<message numerus="yes">\n        <source>%s</source>\n        <translation>\n'
            '            <numerusform>%s</numerusform>\n            <numerusform>%s</numerusform>\n'
            '        </translation>\n    </message>') % (src, esc(one), esc(many))
s = re.sub(r'<message numerus="yes">\s*<source>(.*?)</source>\s*<translation[^>]*>.*?</translation>\s*</message>', fill, s, flags=re.S)
open(p, 'w', encoding='utf-8').write(s)
