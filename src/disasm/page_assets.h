/*
 * Both constants are raw strings with no substitution, so every page gets the same bytes. The
 * style sheet fixes line height and tab stops for pre blocks, colours the bar and legend by class,
 * and highlights whatever the URL fragment targets. It also keeps a scroll margin, so a jumped-to
 * id is not pressed against the top.
 */
#pragma once

#include <string_view>

// What every page carries besides its lines: the style sheet in its head, and the script at its
// end that marks a label's uses and finds a label or an address.

inline constexpr std::string_view pageStyle = R"(
body{margin:0;font:13px/1.3 monospace;color:#111;background:#fff}
h1{font-size:16px;margin:8px 12px}h2{font-size:14px;margin:6px 0}
section{margin:0 12px}
pre{margin:0 12px;tab-size:8;-moz-tab-size:8;line-height:17px}
#lines{margin:8px 0}#lines pre{content-visibility:auto;contain-intrinsic-size:auto 4352px}
a{color:#0645ad;text-decoration:none}a:hover{text-decoration:underline}
dfn{font-style:normal;font-weight:bold}
:target,dfn:target{background:#ffe08a}
[id]{scroll-margin-top:40px}
.u{color:#6a6a6a;font-size:12px}.u a{color:#4a6a9a}
img.pic{image-rendering:pixelated;image-rendering:crisp-edges;border:1px solid #ccc;vertical-align:top}
svg.bar{display:block;width:100%;height:28px;border:1px solid #888}
.c{fill:#4a7fd4;background:#4a7fd4}.b{fill:#b0b0b0;background:#b0b0b0}.w{fill:#e0a040;background:#e0a040}
.t{fill:#50b050;background:#50b050}.p{fill:#a050c0;background:#a050c0}.n{fill:#e05050;background:#e05050}
.legend span{margin-right:12px}.legend i{display:inline-block;width:12px;height:12px;margin-right:4px;vertical-align:middle}
p.list{white-space:pre-line;columns:16em}
#find{position:fixed;top:6px;right:12px;background:#fff;border:1px solid #aaa;padding:4px}
#find output{margin-left:6px;color:#a00}
.hl{background:#ffd24d}
)";

// The script adds its own style element and rewrites it to highlight every link to a label along
// with its definition. Hovering shows the hovered name, else the one held by clicking a
// definition; a second click on that definition releases it. The find box, which the script
// unhides, first tries an exact label id. Next it tries a hex address: "$", "0x" or "h" are
// stripped, and the nearest "pre i" anchor at or below the value wins, so "402Ch" with anchors at
// 4020 and 4030 goes to 4020. Last it tries label index names, by prefix and then by substring,
// ignoring case.
inline constexpr std::string_view pageScript = R"(
(function(){
var st=document.createElement('style');document.head.appendChild(st);
var held='';
function esc(s){return window.CSS&&CSS.escape?CSS.escape(s):s.replace(/["\\]/g,'\\$&');}
function mark(n){st.textContent=n?'a[href="#L:'+esc(n)+'"],dfn[id="L:'+esc(n)+'"]{background:#ffd24d}':'';}
function nameOf(e){var a=e&&e.closest&&e.closest('a[href^="#L:"],dfn');if(!a)return '';
 return a.tagName=='DFN'?a.id.slice(2):decodeURIComponent(a.getAttribute('href').slice(3));}
document.addEventListener('mouseover',function(e){var n=nameOf(e.target);if(n)mark(n);else mark(held);});
document.addEventListener('click',function(e){var t=e.target;if(t.tagName=='DFN'){held=held==t.id.slice(2)?'':t.id.slice(2);mark(held);}});
var names=null;
function labels(){if(!names){names=[];var l=document.querySelectorAll('#byname a');for(var i=0;i<l.length;i++)names.push(l[i]);}return names;}
function go(id){var e=document.getElementById(id);if(!e)return false;location.hash='#'+id;return true;}
function find(q){q=q.trim();if(!q)return true;
 if(document.getElementById('L:'+q)){held=q;mark(q);return go('L:'+q);}
 var h=q.replace(/^\$|^0x|h$/ig,'').toUpperCase();
 if(/^[0-9A-F]{1,4}$/.test(h)){var v=parseInt(h,16),best=null,bv=-1,a=document.querySelectorAll('pre i[id]');
  for(var i=0;i<a.length;i++){var x=parseInt(a[i].id.slice(1),16);if(x<=v&&x>bv){bv=x;best=a[i];}}
  if(best)return go(best.id);}
 var u=q.toUpperCase(),l=labels();
 for(var i=0;i<l.length;i++){if(l[i].textContent.toUpperCase().indexOf(u)==0){location.hash=l[i].getAttribute('href');return true;}}
 for(var i=0;i<l.length;i++){if(l[i].textContent.toUpperCase().indexOf(u)>=0){location.hash=l[i].getAttribute('href');return true;}}
 return false;}
var f=document.getElementById('find');f.hidden=false;
f.addEventListener('submit',function(e){e.preventDefault();var o=f.querySelector('output');o.textContent=find(f.q.value)?'':'not found';});
})();
)";
