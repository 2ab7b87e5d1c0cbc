#include "uGrid.h"
#include "Formulas.h"
#include <cstdio>
#include <memory>
int main(){ AtomModels=BuiltInAtomModels; RandomState=0; auto w=std::make_unique<TGrid>();
 for(int i=0;i<200;i++) w->Step();
 for(int i=0;i<5000;i++) w->Step();
 for(int i=0;i<16;i++) if(Formulas::Detail::gFallback[i]) printf("args %d: %ld\n",i,Formulas::Detail::gFallback[i]);
}
