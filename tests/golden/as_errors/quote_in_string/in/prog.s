	ORG	0
	DB	"A""B"
	DB	"A",$22,"B"
